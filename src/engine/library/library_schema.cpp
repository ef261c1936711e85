// The migration steps of the patch library, from the first release on.
#include "engine/library/library_schema.h"

namespace orvex {

namespace {

// Version 1. The patches table stays narrow (the images live beside it) so that searches that
// look at many patches read few pages. Names are kept as the instrument's bytes (name) beside their
// Latin-1 text and its case-folded form (fold), which the trigram index covers so that any part of
// a name is found.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE patches(
    id INTEGER PRIMARY KEY,
    fingerprint BLOB NOT NULL UNIQUE,
    category INTEGER NOT NULL,
    favourite INTEGER NOT NULL DEFAULT 0,
    added INTEGER NOT NULL);
CREATE INDEX patches_category ON patches(category);
CREATE INDEX patches_favourite ON patches(favourite) WHERE favourite = 1;
CREATE TABLE images(
    patch_id INTEGER PRIMARY KEY REFERENCES patches(id),
    image BLOB NOT NULL);

CREATE TABLE names(
    id INTEGER PRIMARY KEY,
    patch_id INTEGER NOT NULL REFERENCES patches(id),
    name BLOB NOT NULL,
    text TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE(patch_id, name));
CREATE INDEX names_order ON names(fold, name);
CREATE VIRTUAL TABLE names_search USING fts5(fold, content='names', content_rowid='id',
    tokenize='trigram case_sensitive 1');
CREATE TRIGGER names_search_add AFTER INSERT ON names BEGIN
    INSERT INTO names_search(rowid, fold) VALUES (new.id, new.fold);
END;
CREATE TRIGGER names_search_remove AFTER DELETE ON names BEGIN
    INSERT INTO names_search(names_search, rowid, fold) VALUES ('delete', old.id, old.fold);
END;

CREATE TABLE files(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    imported INTEGER NOT NULL);

CREATE TABLE places(
    id INTEGER PRIMARY KEY,
    patch_id INTEGER NOT NULL REFERENCES patches(id),
    file_id INTEGER NOT NULL REFERENCES files(id),
    position INTEGER NOT NULL,
    model INTEGER NOT NULL,
    name_id INTEGER NOT NULL REFERENCES names(id),
    UNIQUE(file_id, position));
CREATE INDEX places_patch ON places(patch_id);

CREATE TABLE waves(
    patch_id INTEGER NOT NULL REFERENCES patches(id),
    tone INTEGER NOT NULL,
    wave INTEGER NOT NULL,
    PRIMARY KEY(patch_id, tone)) WITHOUT ROWID;
CREATE INDEX waves_wave ON waves(wave);

CREATE TABLE tags(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE patch_tags(
    patch_id INTEGER NOT NULL REFERENCES patches(id),
    tag_id INTEGER NOT NULL REFERENCES tags(id),
    PRIMARY KEY(patch_id, tag_id)) WITHOUT ROWID;
CREATE INDEX patch_tags_tag ON patch_tags(tag_id);
)sql";

// Version 2: how each sound is made, as a compact vector for finding similar sounds (filled in
// for the patches already there when the step runs), and every time a patch passed through the
// program (received, opened or saved), at the millisecond, with the name it had and its file.
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE sounds(
    patch_id INTEGER PRIMARY KEY REFERENCES patches(id),
    vector BLOB NOT NULL);

CREATE TABLE sightings(
    id INTEGER PRIMARY KEY,
    patch_id INTEGER NOT NULL REFERENCES patches(id),
    name_id INTEGER NOT NULL REFERENCES names(id),
    seen INTEGER NOT NULL,
    how INTEGER NOT NULL,
    file TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE INDEX sightings_seen ON sightings(seen, id);
CREATE INDEX sightings_patch ON sightings(patch_id, seen);
CREATE INDEX sightings_name ON sightings(name_id, seen);
)sql";

// Version 3: a sound's vector holds its switched-on tones only (layout 2; the vectors are
// filled in again from the images after this step), and the name index keeps no sizes of the
// names it covers (nothing ranks by them), which were a tenth of its room.
constexpr std::string_view kVersion3 = R"sql(
DELETE FROM sounds;
DROP TABLE names_search;
CREATE VIRTUAL TABLE names_search USING fts5(fold, content='names', content_rowid='id',
    tokenize='trigram case_sensitive 1', columnsize=0);
INSERT INTO names_search(names_search) VALUES ('rebuild');
)sql";

} // namespace

const std::vector<std::string_view>& LibraryMigrations() {
    static const std::vector<std::string_view> steps{kVersion1, kVersion2, kVersion3};
    return steps;
}

} // namespace orvex
