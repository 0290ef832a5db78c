-- Layout of a library file: the links, the bookmarks and the class tree text.
-- Column order is part of the format: rows are read by column position.
-- Text columns compare without regard to letter case; the program installs a
-- Unicode-aware NOCASE collation and LIKE on every connection it opens.
CREATE TABLE FileInfo (
    nId       INTEGER PRIMARY KEY,
    nClassId  INTEGER NOT NULL DEFAULT 0,
    nIndex    INTEGER NOT NULL DEFAULT 0,
    chExt     TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    chTitle   TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    chAuthor  TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    chKey     TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    nDataSize INTEGER NOT NULL DEFAULT 0,
    nDate     REAL NOT NULL DEFAULT 0,
    chPath    TEXT COLLATE NOCASE NOT NULL DEFAULT ''
);
CREATE INDEX FileInfo_Item ON FileInfo (nClassId, nIndex);

CREATE TABLE Book (
    nId      INTEGER PRIMARY KEY,
    chTitle  TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    nDataId  INTEGER NOT NULL DEFAULT 0,
    nClassId INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ItemDir (
    nId    INTEGER PRIMARY KEY,
    nSize  INTEGER NOT NULL DEFAULT 0,
    chData BLOB
);
