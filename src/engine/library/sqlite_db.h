// A thin RAII layer over SQLite for the patch library: one connection, prepared statements with
// bound parameters only, and the error text of the last failure.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvex {

class SqliteDb;

// One prepared statement. Values only ever reach SQL through Bind*, never through the SQL text.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when the SQL did not compile (the connection's error says why).
    bool Valid() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindBlob(int index, ByteView blob);
    SqliteStatement& BindNull(int index);

    // True while a row is ready; false when done or failed (see Failed()).
    bool Step();
    // Runs a statement that returns no rows; false on failure.
    [[nodiscard]] bool Run();
    bool Failed() const { return failed_; }
    // Ready for new bindings and another run.
    void Reset();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    Bytes Blob(int column) const;
    // The same without a copy, valid until the next Step, Reset or read of that column.
    std::string_view TextView(int column) const;
    ByteView BlobView(int column) const;
    bool IsNull(int column) const;

private:
    SqliteDb* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (and, with `create`, creates) the database file; false with Error() set.
    [[nodiscard]] bool Open(const std::string& path, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Runs SQL without parameters (schema, pragmas, transactions); false with Error() set.
    [[nodiscard]] bool Exec(std::string_view sql);
    // The first column of the first row of a parameterless query, or `fallback`.
    std::int64_t QueryInt(std::string_view sql, std::int64_t fallback = 0);
    std::string QueryText(std::string_view sql);

    std::int64_t LastInsertId() const;
    int Changes() const;

    // The text and SQLite code of the last failure. The text names the cause in the user's
    // words where it is known: a full disk, a damaged file, another writer holding the library.
    const std::string& Error() const { return error_; }
    int ErrorCode() const { return errorCode_; }
    void NoteError(int code);
    void ClearError() {
        error_.clear();
        errorCode_ = 0;
    }
    // Whether a failure so far showed the file to be damaged; nothing should write to it then.
    bool Damaged() const { return damaged_; }

    sqlite3* Handle() const { return db_; }

private:
    void Note(int code, const char* sqliteText);

    sqlite3* db_ = nullptr;
    std::string error_;
    int errorCode_ = 0;
    bool damaged_ = false;
};

} // namespace orvex
