// maketemplate OUT.db SCRIPT.sql
// Writes a fresh database file from an SQL script. The file is built beside its final
// name and renamed into place, so an interrupted build never leaves half a template.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: maketemplate OUT.db SCRIPT.sql\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string temp = out + ".part";
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "maketemplate: cannot read %s\n", argv[2]);
        return 1;
    }
    std::stringstream script;
    script << in.rdbuf();

    std::remove(temp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "maketemplate: cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "maketemplate: %s: %s\n", argv[2], error ? error : "error");
        sqlite3_free(error);
        sqlite3_close(db);
        std::remove(temp.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::perror("maketemplate: rename");
        return 1;
    }
    return 0;
}
