// The Nautilus module as Nautilus uses it: loaded with dlopen, its provider type registered
// in a type module, asked for the items of a selection of fake file infos, and its item
// activated. The program is stood in for by a socket listening where it would; brindle by
// a script that writes down its arguments.
#include "channel/AddFilesText.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

extern "C" {
#include <nautilus-extension.h>
}

namespace {

constexpr const char* kLabel = "Add File or Folder to Tallowby";

// --- A file info for a GFile, all the module may ask of one. -----------------------------

struct FakeFileInfo {
    GObject parent;
    GFile* location;
};

struct FakeFileInfoClass {
    GObjectClass parent_class;
};

GObjectClass* fakeParentClass = nullptr;

FakeFileInfo* Fake(NautilusFileInfo* info) {
    return reinterpret_cast<FakeFileInfo*>(info);
}

GFile* FakeGetLocation(NautilusFileInfo* info) {
    return G_FILE(g_object_ref(Fake(info)->location));
}

char* FakeGetUri(NautilusFileInfo* info) {
    return g_file_get_uri(Fake(info)->location);
}

char* FakeGetName(NautilusFileInfo* info) {
    return g_file_get_basename(Fake(info)->location);
}

char* FakeGetUriScheme(NautilusFileInfo* info) {
    return g_file_get_uri_scheme(Fake(info)->location);
}

GFileType FakeGetFileType(NautilusFileInfo* info) {
    return g_file_query_file_type(Fake(info)->location, G_FILE_QUERY_INFO_NONE, nullptr);
}

gboolean FakeIsDirectory(NautilusFileInfo* info) {
    return FakeGetFileType(info) == G_FILE_TYPE_DIRECTORY;
}

gboolean FakeIsGone(NautilusFileInfo*) {
    return FALSE;
}

void FakeFileInfoInterfaceInit(gpointer iface, gpointer) {
    auto* info = static_cast<NautilusFileInfoInterface*>(iface);
    info->is_gone = FakeIsGone;
    info->get_name = FakeGetName;
    info->get_uri = FakeGetUri;
    info->get_uri_scheme = FakeGetUriScheme;
    info->is_directory = FakeIsDirectory;
    info->get_file_type = FakeGetFileType;
    info->get_location = FakeGetLocation;
}

void FakeFinalize(GObject* object) {
    g_clear_object(&reinterpret_cast<FakeFileInfo*>(object)->location);
    fakeParentClass->finalize(object);
}

void FakeClassInit(gpointer klass, gpointer) {
    fakeParentClass = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
    static_cast<GObjectClass*>(klass)->finalize = FakeFinalize;
}

GType FakeFileInfoType() {
    static GType type = [] {
        const GTypeInfo info = {
            sizeof(FakeFileInfoClass), nullptr, nullptr, FakeClassInit, nullptr, nullptr,
            sizeof(FakeFileInfo),      0,       nullptr, nullptr,
        };
        const GType registered = g_type_register_static(G_TYPE_OBJECT, "TestFakeFileInfo", &info,
                                                        static_cast<GTypeFlags>(0));
        const GInterfaceInfo fileInfo = {FakeFileInfoInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, NAUTILUS_TYPE_FILE_INFO, &fileInfo);
        return registered;
    }();
    return type;
}

NautilusFileInfo* NewFileInfo(GFile* location) {
    auto* fake = static_cast<FakeFileInfo*>(g_object_new(FakeFileInfoType(), nullptr));
    fake->location = location;
    return NAUTILUS_FILE_INFO(fake);
}

// A selection: file infos for these URIs, freed with the object.
class Selection {
public:
    explicit Selection(const std::vector<std::string>& uris) {
        for (const std::string& uri : uris) {
            m_files = g_list_append(m_files, NewFileInfo(g_file_new_for_uri(uri.c_str())));
        }
    }
    ~Selection() { g_list_free_full(m_files, g_object_unref); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    GList* Files() const { return m_files; }

private:
    GList* m_files = nullptr;
};

std::string UriOf(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    g_free(uri);
    return result;
}

// --- The type module Nautilus would hand to the extension. --------------------------------

struct TestTypeModule {
    GTypeModule parent;
};

struct TestTypeModuleClass {
    GTypeModuleClass parent_class;
};

// The library stays loaded for the whole run (dlopen), as in Nautilus.
gboolean TestModuleLoad(GTypeModule*) {
    return TRUE;
}

void TestModuleUnload(GTypeModule*) {}

void TestModuleClassInit(gpointer klass, gpointer) {
    auto* module = static_cast<GTypeModuleClass*>(klass);
    module->load = TestModuleLoad;
    module->unload = TestModuleUnload;
}

GType TestTypeModuleType() {
    static GType type = [] {
        const GTypeInfo info = {
            sizeof(TestTypeModuleClass),
            nullptr,
            nullptr,
            TestModuleClassInit,
            nullptr,
            nullptr,
            sizeof(TestTypeModule),
            0,
            nullptr,
            nullptr,
        };
        return g_type_register_static(G_TYPE_TYPE_MODULE, "TestTypeModule", &info,
                                      static_cast<GTypeFlags>(0));
    }();
    return type;
}

// --- The loaded module. -----------------------------------------------------------------

struct LoadedModule {
    std::string error;
    std::vector<GType> types;
};

const LoadedModule& Module() {
    static const LoadedModule loaded = [] {
        LoadedModule result;
        void* handle = dlopen(BRINDLE_NAUTILUS_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            result.error = dlerror();
            return result;
        }
        using Initialize = void (*)(GTypeModule*);
        using ListTypes = void (*)(const GType**, int*);
        auto initialize = reinterpret_cast<Initialize>(dlsym(handle, "nautilus_module_initialize"));
        auto listTypes = reinterpret_cast<ListTypes>(dlsym(handle, "nautilus_module_list_types"));
        if (initialize == nullptr || listTypes == nullptr ||
            dlsym(handle, "nautilus_module_shutdown") == nullptr) {
            result.error = "an entry point is missing";
            return result;
        }
        auto* module = G_TYPE_MODULE(g_object_new(TestTypeModuleType(), nullptr));
        g_type_module_use(module);
        initialize(module);
        const GType* types = nullptr;
        int count = 0;
        listTypes(&types, &count);
        result.types.assign(types, types + count);
        return result;
    }();
    return loaded;
}

// --- The test fixture: a private runtime folder, a file to select, a stand-in brindle. ----

class NautilusModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Module().error, "");
        ASSERT_EQ(Module().types.size(), 1U);
        ASSERT_EQ(mkdir((m_tmp / "run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((m_tmp / "run/tallowby").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (m_tmp / "run").c_str(), 1);
        m_socketPath = channel::SocketPathForTitle("Tallowby 2.00");
        ASSERT_EQ(m_socketPath, m_tmp / "run/tallowby/Tallowby 2.00");

        WriteFile(m_tmp / "a file.txt", "text");
        ASSERT_EQ(mkdir((m_tmp / "a folder").c_str(), 0700), 0);
        // Each argument on a line, the file renamed into place only when complete.
        const std::string out = m_tmp / "arguments";
        WriteFile(m_tmp / "brindle", "#!/bin/sh\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         out + ".part' && mv '" + out + ".part' '" + out + "'\n");
        ASSERT_EQ(chmod((m_tmp / "brindle").c_str(), 0755), 0);
        setenv("TALLOWBY_BRINDLE", (m_tmp / "brindle").c_str(), 1);

        m_provider = G_OBJECT(g_object_new(Module().types[0], nullptr));
    }

    void TearDown() override {
        if (m_provider != nullptr) {
            g_object_unref(m_provider);
        }
        if (m_listener >= 0) {
            close(m_listener);
        }
        unsetenv("TALLOWBY_BRINDLE");
        unsetenv("XDG_RUNTIME_DIR");
    }

    // A socket bound where the program listens; listening when asked, else left as a
    // program that ended without removing it would leave it.
    void Bind(bool listening) {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(m_socketPath.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            ASSERT_EQ(listen(m_listener, 4), 0);
        } else {
            close(m_listener);
            m_listener = -1;
        }
    }

    // The labels of the items offered for the selection; the items are kept in items.
    std::vector<std::string> Labels(const Selection& selection) {
        g_list_free_full(m_items, g_object_unref);
        m_items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(m_provider),
                                                        selection.Files());
        std::vector<std::string> labels;
        for (GList* node = m_items; node != nullptr; node = node->next) {
            char* label = nullptr;
            g_object_get(node->data, "label", &label, nullptr);
            labels.emplace_back(label != nullptr ? label : "");
            g_free(label);
        }
        return labels;
    }

    // What the stand-in brindle wrote down, waiting a few seconds at most for it.
    std::string SpawnedArguments() {
        const std::string out = m_tmp / "arguments";
        for (int i = 0; i < 500 && !Exists(out); ++i) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            g_usleep(10000);
        }
        return Exists(out) ? ReadFile(out) : std::string("(brindle was not started)");
    }

    ~NautilusModuleTest() override { g_list_free_full(m_items, g_object_unref); }

    TempDir m_tmp;
    std::string m_socketPath;
    int m_listener = -1;
    GObject* m_provider = nullptr;
    GList* m_items = nullptr;
};

TEST_F(NautilusModuleTest, TheModuleOffersOneMenuProvider) {
    EXPECT_TRUE(g_type_is_a(Module().types[0], NAUTILUS_TYPE_MENU_PROVIDER));
    EXPECT_TRUE(NAUTILUS_IS_MENU_PROVIDER(m_provider));
}

TEST_F(NautilusModuleTest, NothingWhileTheProgramDoesNotRun) {
    const Selection selection({UriOf(m_tmp / "a file.txt")});
    EXPECT_TRUE(Labels(selection).empty());
    // A socket left behind with nobody listening is no running program either.
    Bind(false);
    ASSERT_TRUE(Exists(m_socketPath));
    EXPECT_TRUE(Labels(selection).empty());
}

TEST_F(NautilusModuleTest, OneItemWhileTheProgramListens) {
    Bind(true);
    const Selection selection({UriOf(m_tmp / "a file.txt")});
    EXPECT_EQ(Labels(selection), std::vector<std::string>{kLabel});
    char* name = nullptr;
    g_object_get(m_items->data, "name", &name, nullptr);
    EXPECT_STREQ(name, "Brindle::AddToTallowby");
    g_free(name);
}

TEST_F(NautilusModuleTest, NothingForASelectionWithoutLocalFiles) {
    Bind(true);
    const Selection selection({"http://example.invalid/page.html"});
    EXPECT_TRUE(Labels(selection).empty());
    EXPECT_TRUE(Labels(Selection({})).empty());
}

TEST_F(NautilusModuleTest, NothingWhenTheSocketFolderIsOpenToOthers) {
    Bind(true);
    ASSERT_EQ(chmod((m_tmp / "run/tallowby").c_str(), 0755), 0);
    EXPECT_TRUE(Labels(Selection({UriOf(m_tmp / "a file.txt")})).empty());
}

TEST_F(NautilusModuleTest, ActivatingStartsBrindleWithTheLocalPaths) {
    Bind(true);
    const Selection selection(
        {UriOf(m_tmp / "a file.txt"), "http://example.invalid/x", UriOf(m_tmp / "a folder")});
    ASSERT_EQ(Labels(selection), std::vector<std::string>{kLabel});
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(m_items->data));
    EXPECT_EQ(SpawnedArguments(),
              "--\n" + (m_tmp / "a file.txt") + "\n" + (m_tmp / "a folder") + "\n");
}

} // namespace
