#include "links/FileOperation.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Names in the folder, temporary files included.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Answers the operation's questions from scripts and records what it was asked.
struct Host final : IFileOpHost {
    std::vector<ClashAnswer> clashAnswers; // in turn; Cancel when they run out
    std::vector<ErrorAnswer> errorAnswers;
    std::vector<std::string> clashes; // targets asked about
    std::vector<std::string> errors;  // messages asked about
    FileOpProgress last;
    std::size_t progressCalls = 0;

    void Progress(const FileOpProgress& p) override {
        last = p;
        ++progressCalls;
    }
    ClashAnswer AskClash(const std::string&, const std::string& target, std::size_t) override {
        clashes.push_back(target);
        const std::size_t i = clashes.size() - 1;
        return i < clashAnswers.size() ? clashAnswers[i] : ClashAnswer{};
    }
    ErrorAnswer AskError(const std::string&, const std::string& message, std::size_t) override {
        errors.push_back(message);
        const std::size_t i = errors.size() - 1;
        return i < errorAnswers.size() ? errorAnswers[i] : ErrorAnswer{};
    }
};

struct Folders {
    TempDir tmp;
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";
    Folders() {
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(dst);
    }
    std::string Source(const std::string& name, const std::string& content) {
        WriteFile(src + name, content);
        return src + name;
    }
};

FileOpResult RunOne(FileOpKind kind, std::vector<std::string> sources, const std::string& dest,
                    Host& host, CFileOperation** keep = nullptr, FaultHook fault = {}) {
    FileOpRequest request;
    request.kind = kind;
    request.sources = std::move(sources);
    request.destination = dest;
    request.fault = std::move(fault);
    static std::unique_ptr<CFileOperation> op;
    op = std::make_unique<CFileOperation>(std::move(request));
    std::atomic<bool> cancel{false};
    op->Run(host, cancel);
    if (keep != nullptr) {
        *keep = op.get();
    }
    return op->Results().empty() ? FileOpResult{} : op->Results().front();
}

const std::string kAwkwardNames[] = {
    "with space.txt",    "quote\"and'apostrophe.txt", "line\nfeed.txt",
    "-leading-dash.txt", "latin1-caf\xe9.txt",        "\xff\xfe.bin",
};

} // namespace

TEST(FileOperation, TargetsKeepOneSlashAndKeepBothFindsAFreeName) {
    EXPECT_EQ(TargetPathIn("/", "/home/u/a.txt"), "/a.txt");
    EXPECT_EQ(TargetPathIn("/d/", "/home/u/a.txt"), "/d/a.txt");
    EXPECT_EQ(TargetPathIn("/d", "/home/u/a.txt"), "/d/a.txt");
    EXPECT_EQ(TargetPathIn("/d/", "a.txt"), "/d/a.txt");

    TempDir tmp;
    const std::string folder = tmp.Path() + "/";
    struct Case {
        const char* name;
        std::vector<const char*> present;
        const char* expected;
    };
    const Case cases[] = {
        {"a.txt", {"a.txt"}, "a (2).txt"},
        {"a.txt", {"a.txt", "a (2).txt"}, "a (3).txt"},
        {".bashrc", {".bashrc"}, ".bashrc (2)"},
        {"noext", {"noext"}, "noext (2)"},
        {"arch.tar.gz", {"arch.tar.gz"}, "arch.tar (2).gz"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(tmp.Path());
        std::filesystem::create_directories(tmp.Path());
        for (const char* p : c.present) {
            WriteFile(folder + p, "x");
        }
        EXPECT_EQ(FreeNameIn(folder, c.name), folder + c.expected) << c.name;
    }
}

TEST(FileOperation, CopiesAndMovesFilesWithAwkwardNamesByteForByte) {
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        Folders f;
        std::vector<std::string> sources;
        for (const std::string& name : kAwkwardNames) {
            sources.push_back(f.Source(name, "content of " + name));
        }
        // Two links to one file: done once. The destination without its final "/".
        sources.push_back(sources.front());
        FileOpRequest request{kind, sources, f.dst.substr(0, f.dst.size() - 1), {}, {}, {}};
        CFileOperation op(request);
        Host host;
        std::atomic<bool> cancel{false};
        op.Run(host, cancel);
        ASSERT_EQ(op.Sources().size(), std::size(kAwkwardNames));
        EXPECT_EQ(host.last.filesDone, std::size(kAwkwardNames));
        EXPECT_EQ(host.last.bytesDone, host.last.bytesTotal);
        for (const std::string& name : kAwkwardNames) {
            const FileOpResult* r = op.ResultOf(f.src + name);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->state, FileOpState::Done) << name << r->error;
            EXPECT_EQ(r->target, f.dst + name);
            EXPECT_EQ(ReadFile(f.dst + name), "content of " + name);
            EXPECT_EQ(r->leftItsPlace, kind == FileOpKind::Move);
            EXPECT_EQ(Present(f.src + name), kind == FileOpKind::Copy);
        }
        EXPECT_EQ(Listing(f.dst).size(), std::size(kAwkwardNames)); // no temporary left
        EXPECT_TRUE(host.clashes.empty());
        EXPECT_TRUE(host.errors.empty());
    }
}

TEST(FileOperation, ClashesAreAnsweredPerFileOrForAll) {
    struct Case {
        const char* what;
        FileOpKind kind;
        std::vector<ClashAnswer> answers;
        std::size_t asked;
        std::vector<FileOpState> states;
        std::vector<std::string> dstListing;
        std::string aInDst; // content of dst/a.txt afterwards
    };
    using S = FileOpState;
    const Case cases[] = {
        {"replace then skip",
         FileOpKind::Copy,
         {{ClashChoice::Replace, false}, {ClashChoice::Skip, false}},
         2,
         {S::Done, S::Skipped},
         {"a.txt", "b.txt"},
         "new a"},
        {"keep both for all",
         FileOpKind::Move,
         {{ClashChoice::KeepBoth, true}},
         1,
         {S::Done, S::Done},
         {"a (2).txt", "a.txt", "b (2).txt", "b.txt"},
         "old a"},
        {"skip for all",
         FileOpKind::Move,
         {{ClashChoice::Skip, true}},
         1,
         {S::Skipped, S::Skipped},
         {"a.txt", "b.txt"},
         "old a"},
        {"cancel",
         FileOpKind::Copy,
         {{ClashChoice::Cancel, false}},
         1,
         {S::Cancelled, S::Pending},
         {"a.txt", "b.txt"},
         "old a"},
    };
    for (const Case& c : cases) {
        Folders f;
        const std::string a = f.Source("a.txt", "new a");
        const std::string b = f.Source("b.txt", "new b");
        WriteFile(f.dst + "a.txt", "old a");
        WriteFile(f.dst + "b.txt", "old b");
        Host host;
        host.clashAnswers = c.answers;
        CFileOperation* op = nullptr;
        RunOne(c.kind, {a, b}, f.dst, host, &op);
        EXPECT_EQ(host.clashes.size(), c.asked) << c.what;
        ASSERT_EQ(op->Results().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(op->Results()[i].state, c.states[i]) << c.what << " file " << i;
            const bool moved = c.kind == FileOpKind::Move && c.states[i] == S::Done;
            EXPECT_EQ(op->Results()[i].leftItsPlace, moved) << c.what;
            EXPECT_EQ(Present(op->Sources()[i]), !moved) << c.what;
        }
        EXPECT_EQ(Listing(f.dst), c.dstListing) << c.what;
        EXPECT_EQ(ReadFile(f.dst + "a.txt"), c.aInDst) << c.what;
        EXPECT_EQ(op->WasCancelled(), c.states[0] == S::Cancelled) << c.what;
    }
}

TEST(FileOperation, ErrorsAreSkippedRetriedOrCancelledAndKeepTheOriginal) {
    struct Case {
        const char* what;
        FileOpKind kind;
        std::vector<ErrorAnswer> answers;
        int failures; // how often the hook fails the copy of a.txt
        FileOpState aState;
        FileOpState bState;
    };
    using S = FileOpState;
    const Case cases[] = {
        {"skip", FileOpKind::Copy, {{ErrorChoice::Skip, false}}, 1, S::Failed, S::Done},
        {"retry", FileOpKind::Copy, {{ErrorChoice::Retry, false}}, 1, S::Done, S::Done},
        {"cancel", FileOpKind::Move, {{ErrorChoice::Cancel, false}}, 1, S::Cancelled, S::Pending},
        {"skip all", FileOpKind::Copy, {{ErrorChoice::Skip, true}}, 99, S::Failed, S::Failed},
    };
    for (const Case& c : cases) {
        Folders f;
        const std::string a = f.Source("a.txt", "a");
        const std::string b = f.Source("b.txt", "b");
        int left = c.failures;
        // A destination that refuses writes, as a read-only one does (tests run as root).
        FaultHook fault = [&](FileStep step, const std::string&) {
            // a.txt comes first: the first creation or rename is always its own.
            if ((step == FileStep::Create || step == FileStep::Rename) && left > 0) {
                --left;
                return EROFS;
            }
            return 0;
        };
        Host host;
        host.errorAnswers = c.answers;
        CFileOperation* op = nullptr;
        RunOne(c.kind, {a, b}, f.dst, host, &op, fault);
        EXPECT_EQ(op->Results()[0].state, c.aState) << c.what;
        EXPECT_EQ(op->Results()[1].state, c.bState) << c.what;
        EXPECT_EQ(host.errors.size(), c.answers.size()) << c.what;
        EXPECT_TRUE(Present(a)) << c.what << ": an original that was not moved stays";
        EXPECT_FALSE(op->Results()[0].leftItsPlace) << c.what;
        if (c.aState == S::Failed) {
            EXPECT_NE(op->Results()[0].error.find("Read-only file system"), std::string::npos)
                << op->Results()[0].error;
        }
        for (const std::string& name : Listing(f.dst)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << c.what;
        }
    }
}

TEST(FileOperation, AFileInPlaceOfTheDestinationFolderFailsEveryFile) {
    Folders f;
    const std::string a = f.Source("a.txt", "a");
    WriteFile(f.tmp / "notafolder", "x");
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        Host host;
        host.errorAnswers = {{ErrorChoice::Skip, false}};
        const FileOpResult r = RunOne(kind, {a}, f.tmp / "notafolder", host);
        EXPECT_EQ(r.state, FileOpState::Failed);
        EXPECT_NE(r.error.find("Not a directory"), std::string::npos) << r.error;
        EXPECT_EQ(ReadFile(a), "a");
    }
}

TEST(FileOperation, AMissingFileIsAnErrorAndNeverCountsAsMoved) {
    Folders f;
    Host host;
    host.errorAnswers = {{ErrorChoice::Skip, false}};
    const FileOpResult r = RunOne(FileOpKind::Move, {f.src + "gone.txt"}, f.dst, host);
    EXPECT_EQ(r.state, FileOpState::Failed);
    EXPECT_FALSE(r.leftItsPlace);
    EXPECT_NE(host.errors.at(0).find("No such file"), std::string::npos);
}

TEST(FileOperation, IntoTheFilesOwnFolderACopyIsMadeBesideAndAMoveDoesNothing) {
    Folders f;
    const std::string a = f.Source("a.txt", "a");
    Host host;
    FileOpResult r = RunOne(FileOpKind::Copy, {a}, f.src, host);
    EXPECT_EQ(r.state, FileOpState::Done);
    EXPECT_EQ(r.target, f.src + "a (2).txt");
    EXPECT_EQ(ReadFile(f.src + "a (2).txt"), "a");
    r = RunOne(FileOpKind::Move, {a}, f.src, host);
    EXPECT_EQ(r.state, FileOpState::Skipped);
    EXPECT_FALSE(r.leftItsPlace);
    EXPECT_EQ(ReadFile(a), "a");
    EXPECT_TRUE(host.clashes.empty());
}

TEST(FileOperation, ACancelPartWayLeavesNoPartialFile) {
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        Folders f;
        const std::string big = f.Source("big.bin", std::string(24u << 20, 'x'));
        const std::string small = f.Source("small.txt", "s");
        std::atomic<bool> cancel{false};
        int chunks = 0;
        bool partSeen = false;
        FileOpRequest request{kind, {big, small}, f.dst, {}, {}, {}};
        // A move within one file system renames; force the copying path through the
        // rename's cross-device answer.
        request.fault = [&](FileStep step, const std::string&) {
            if (step == FileStep::Rename && chunks == 0) {
                return EXDEV;
            }
            if (step == FileStep::Write && ++chunks == 3) {
                for (const std::string& name : Listing(f.dst)) {
                    partSeen = partSeen || name.find(".part") != std::string::npos;
                }
                cancel = true;
            }
            return 0;
        };
        CFileOperation op(request);
        Host host;
        op.Run(host, cancel);
        EXPECT_TRUE(partSeen) << "the cancel came part-way";
        EXPECT_TRUE(op.WasCancelled());
        EXPECT_EQ(op.Results()[0].state, FileOpState::Cancelled);
        EXPECT_EQ(op.Results()[1].state, FileOpState::Pending);
        EXPECT_TRUE(Listing(f.dst).empty());
        EXPECT_EQ(ReadFile(big).size(), 24u << 20);
    }
}

TEST(FileOperation, AFileThatChangesWhileCopiedIsNotTakenAsCopied) {
    for (ErrorChoice choice : {ErrorChoice::Skip, ErrorChoice::Retry}) {
        Folders f;
        const std::string big = f.Source("big.bin", std::string(10u << 20, 'x'));
        int chunks = 0;
        FaultHook grow = [&](FileStep step, const std::string&) {
            if (step == FileStep::Write && ++chunks == 2) {
                std::ofstream(big, std::ios::app) << "more";
            }
            return 0;
        };
        Host host;
        host.errorAnswers = {{choice, false}};
        const FileOpResult r = RunOne(FileOpKind::Copy, {big}, f.dst, host, nullptr, grow);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find("changed"), std::string::npos);
        if (choice == ErrorChoice::Skip) {
            EXPECT_EQ(r.state, FileOpState::Failed);
            EXPECT_TRUE(Listing(f.dst).empty());
        } else {
            EXPECT_EQ(r.state, FileOpState::Done);
            EXPECT_TRUE(ReadFile(f.dst + "big.bin") == ReadFile(big));
        }
    }
}

TEST(FileOperation, AMoveToAnotherFileSystemCopiesVerifiesAndDeletes) {
    Folders f;
    TempDir other;
    const std::string shm = "/dev/shm/tallowby-fileop-" + std::to_string(::getpid()) + "/";
    std::error_code ec;
    std::filesystem::create_directories(shm, ec);
    struct stat a {
    }, b{};
    if (ec || ::stat(shm.c_str(), &a) != 0 || ::stat(f.dst.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        std::filesystem::remove_all(shm, ec);
        GTEST_SKIP() << "no second file system at hand";
    }
    const std::string content(3u << 20, 'q');
    WriteFile(shm + "x y.bin", content);
    ::chmod((shm + "x y.bin").c_str(), 0640);
    ::symlink("x y.bin", (shm + "link").c_str());
    Host host;
    CFileOperation* op = nullptr;
    RunOne(FileOpKind::Move, {shm + "x y.bin", shm + "link"}, f.dst, host, &op);
    std::filesystem::remove_all(shm, ec);
    for (const std::string& e : host.errors) {
        ADD_FAILURE() << e;
    }
    for (const FileOpResult& r : op->Results()) {
        EXPECT_EQ(r.state, FileOpState::Done) << r.error;
        EXPECT_TRUE(r.leftItsPlace);
    }
    EXPECT_TRUE(ReadFile(f.dst + "x y.bin") == content);
    struct stat st {};
    ASSERT_EQ(::stat((f.dst + "x y.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::filesystem::read_symlink(f.dst + "link"), "x y.bin");
}

TEST(FileOperation, TrashAndDeleteForGood) {
    Folders f;
    const std::string a = f.Source("a.txt", "a");
    const std::string b = f.Source("b.txt", "b");
    const std::string trashFolder = f.tmp / "trash/";
    std::filesystem::create_directories(trashFolder);
    // A trash that takes a.txt and refuses b.txt.
    auto trash = [&](const std::string& path, std::string& error) {
        if (path == b) {
            error = "refused";
            return false;
        }
        return ::rename(path.c_str(), (trashFolder + "a.txt").c_str()) == 0;
    };
    struct Case {
        const char* what;
        std::string trashHome; // on the files' file system, or on another
        bool bNoTrash;
        std::size_t asked;
    };
    const Case cases[] = {
        {"same file system: b is an error", f.tmp / "home/Trash", false, 1},
        {"other file system: b has no trash", "/proc/self", true, 0},
    };
    for (const Case& c : cases) {
        WriteFile(a, "a");
        FileOpRequest request{FileOpKind::Trash, {a, b}, {}, trash, c.trashHome, {}};
        CFileOperation op(request);
        Host host;
        host.errorAnswers = {{ErrorChoice::Skip, false}};
        std::atomic<bool> cancel{false};
        op.Run(host, cancel);
        EXPECT_EQ(op.Results()[0].state, FileOpState::Done) << c.what;
        EXPECT_TRUE(op.Results()[0].leftItsPlace) << c.what;
        EXPECT_EQ(op.Results()[1].state, FileOpState::Failed) << c.what;
        EXPECT_EQ(op.Results()[1].noTrash, c.bNoTrash) << c.what;
        EXPECT_FALSE(op.Results()[1].leftItsPlace) << c.what;
        EXPECT_EQ(host.errors.size(), c.asked) << c.what;
        EXPECT_TRUE(Present(b));
    }
    Host host;
    const FileOpResult r = RunOne(FileOpKind::Delete, {b}, {}, host);
    EXPECT_EQ(r.state, FileOpState::Done);
    EXPECT_TRUE(r.leftItsPlace);
    EXPECT_FALSE(Present(b));
}

TEST(FileOperation, TenThousandFilesMoveWithinOneFileSystem) {
    Folders f;
    std::vector<std::string> sources;
    for (int i = 0; i < 10000; ++i) {
        sources.push_back(f.Source("f" + std::to_string(i), std::to_string(i)));
    }
    Host host;
    CFileOperation* op = nullptr;
    RunOne(FileOpKind::Move, sources, f.dst, host, &op);
    std::size_t moved = 0;
    for (const FileOpResult& r : op->Results()) {
        moved += r.state == FileOpState::Done && r.leftItsPlace ? 1 : 0;
    }
    EXPECT_EQ(moved, 10000u);
    EXPECT_EQ(ReadFile(f.dst + "f9999"), "9999");
    EXPECT_TRUE(Listing(f.src).empty());
}
