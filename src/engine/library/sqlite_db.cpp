// The SQLite connection and statement wrappers of the patch library.
#include "engine/library/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

namespace orvex {

namespace {

// SQLite's own words say "disk I/O error" for a full disk and "database is locked" for a writer
// that held the library past the busy timeout; the user is told the cause instead.
std::string FailureText(sqlite3* db, int code, const char* sqliteText) {
    // Extended SQLite codes carry the primary code in their low 8 bits, so 778
    // (SQLITE_IOERR_WRITE, 10 + 3 * 256) becomes 10, SQLITE_IOERR, and every variant of a failure
    // meets the same tests.
    const int primary = code & 0xFF;
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL ||
        (primary == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT))) {
        // A full disk can also surface as a plain I/O error, which only the system's errno tells
        // apart from other I/O failures; an exhausted quota counts as full too.
        return "the disk is full";
    }
    if (primary == SQLITE_CORRUPT) {
        return "the library is damaged (" + std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ")";
    }
    if (primary == SQLITE_BUSY) {
        return "another import into this library is running; try again when it is done";
    }
    return sqliteText != nullptr ? sqliteText : sqlite3_errstr(code);
}

} // namespace

// Keeps a pointer to `db` for reporting later failures, so the connection object must outlive the
// stepping of this statement. A closed connection gives a failed statement and notes no error.
SqliteStatement::SqliteStatement(SqliteDb& db, std::string_view sql) : db_(&db) {
    if (db.Handle() == nullptr) {
        failed_ = true;
        return;
    }
    // The length is passed, so the view needs no terminating zero. No tail pointer is taken: only
    // the first statement in `sql` is compiled.
    const int rc =
        sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // The error is noted before any further SQLite call, because sqlite3_errmsg describes the
        // most recent one.
        db.NoteError(rc);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        failed_ = true;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

// The source is left with a null statement, so its destructor finalizes nothing and a Step on it
// fails.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), failed_(other.failed_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

// A failed bind only sets failed_, so calls can be chained and checked once: Step then refuses to
// run the statement with a parameter missing.
SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    if (stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go away.
    if (stmt_ != nullptr && sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                                SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, ByteView blob) {
    // Binding a null pointer would store SQL NULL, so an empty view is given the address of a real
    // byte with length 0 and is stored as an empty blob.
    static const std::uint8_t empty = 0;
    const void* data = blob.empty() ? &empty : blob.data();
    if (stmt_ != nullptr &&
        sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (stmt_ != nullptr && sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

// Both the end of the rows and a failure return false; failed_ is set only for the failure. Once
// set, it blocks further steps until Reset.
bool SqliteStatement::Step() {
    if (stmt_ == nullptr || failed_) {
        failed_ = true;
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        failed_ = true;
        if (db_ != nullptr) {
            db_->NoteError(rc);
        }
    }
    return false;
}

bool SqliteStatement::Run() {
    // Rows, if the statement yields some, are stepped over and dropped.
    while (Step()) {
    }
    return !failed_;
}

// Needed before binding again, since SQLite refuses to bind on a statement that has been stepped
// and not reset. The old bindings go back to NULL, so each parameter must be bound anew. A
// statement that did not compile stays failed.
void SqliteStatement::Reset() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        failed_ = false;
    }
}

// The column readers count from 0, unlike the parameters, and need a Step that has just returned
// true. SQL NULL reads as 0 here.
std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::Text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size.
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), size_t(n));
}

Bytes SqliteStatement::Blob(int column) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    // SQL NULL and an empty blob both come back empty; IsNull tells them apart.
    return p == nullptr ? Bytes() : Bytes(p, p + n);
}

std::string_view SqliteStatement::TextView(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::string_view()
                        : std::string_view(reinterpret_cast<const char*>(p), size_t(n));
}

ByteView SqliteStatement::BlobView(int column) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? ByteView() : ByteView(p, size_t(n));
}

// Ask this before reading the column as another type: SQLite leaves the reported type undefined
// after a conversion.
bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

SqliteDb::~SqliteDb() {
    Close();
}

bool SqliteDb::Open(const std::string& path, bool create) {
    Close();
    // NOMUTEX leaves out SQLite's own locking, so two threads must not use this connection at the
    // same time. EXRESCODE makes calls return extended codes, which is why codes are masked with
    // 0xFF before they are compared.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message, so the text is copied
        // first and the handle closed afterwards.
        error_ = FailureText(db_, rc, db_ != nullptr ? sqlite3_errmsg(db_) : nullptr);
        errorCode_ = rc;
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

void SqliteDb::Close() {
    if (db_ != nullptr) {
        // With statements still alive, close_v2 defers the real close until the last of them is
        // finalized, where sqlite3_close would refuse.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDb::Exec(std::string_view sql) {
    if (db_ == nullptr) {
        return false;
    }
    // sqlite3_exec needs a terminated string, which a view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db_);
        // The extended code is used only if it belongs to the same primary failure as `rc`;
        // otherwise `rc` itself is noted. Note copies the message, so it can be freed next.
        Note((code & 0xFF) == (rc & 0xFF) ? code : rc, message);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The fallback covers both a failed query and one without rows. A row holding NULL, such as MAX
// over an empty table, gives 0 and not the fallback.
std::int64_t SqliteDb::QueryInt(std::string_view sql, std::int64_t fallback) {
    SqliteStatement s(*this, sql);
    return s.Step() ? s.Int(0) : fallback;
}

std::string SqliteDb::QueryText(std::string_view sql) {
    SqliteStatement s(*this, sql);
    return s.Step() ? s.Text(0) : std::string();
}

std::int64_t SqliteDb::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::Changes() const {
    return sqlite3_changes(db_);
}

void SqliteDb::NoteError(int code) {
    Note(code, db_ != nullptr ? sqlite3_errmsg(db_) : nullptr);
}

void SqliteDb::Note(int code, const char* sqliteText) {
    errorCode_ = code;
    error_ = FailureText(db_, code, sqliteText);
    // The flag is only ever raised here, and ClearError leaves it up, so damage is remembered
    // after the error text is gone.
    if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB) {
        damaged_ = true;
    }
}

} // namespace orvex
