-- The settings database: library files known to the program.
-- A chPath without any "/" names a file in the folder MyDb beside the program and is
-- completed to a full path at start.
CREATE TABLE Db (
    nId    INTEGER PRIMARY KEY,
    chName TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    chPath TEXT COLLATE NOCASE NOT NULL DEFAULT '',
    chType TEXT COLLATE NOCASE NOT NULL DEFAULT ''
);

INSERT INTO Db (nId, chName, chPath, chType) VALUES (0, 'Sorrel', 'Sorrel.cdb', 'Library');
