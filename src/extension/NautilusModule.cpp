// libbrindle-nautilus.so: Nautilus's context-menu entry that hands the selected files and
// folders to the running Tallowby. The entry shows only while the program runs and the
// selection has at least one local file; choosing it starts brindle with their paths and
// returns at once: brindle waits for the program, Nautilus never does.
#include "channel/AddFilesText.h"

#include <cerrno>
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

// The module entry points in nautilus-extension.h are declared without C linkage of their
// own; GLib's headers, already included above, keep theirs.
extern "C" {
#include <nautilus-extension.h>
}

#ifndef BRINDLE_PATH
#define BRINDLE_PATH "brindle"
#endif

namespace {

// The program listens under its window title.
constexpr const char* kTitle = "Tallowby 2.00";
constexpr const char* kItemName = "Brindle::AddToTallowby";
constexpr const char* kItemLabel = "Add File or Folder to Tallowby";
// The paths an item hands over, kept on the item (a NULL-ended string vector).
constexpr const char* kPathsKey = "brindle-paths";

// Whether the program listens, without waiting: the socket folder must be this user's and
// private (brindle refuses any other), and a non-blocking connect must find a listener.
// The connection is closed unused; the program drops it as it drops `brindle --running`.
bool ProgramRuns() {
    const std::string path = channel::SocketPathForTitle(kTitle);
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        return false;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EAGAIN: a listener whose queue is full, still a running program.
    const bool runs = result == 0 || errno == EINPROGRESS || errno == EAGAIN;
    close(fd);
    return runs;
}

// The local paths of the selection, in its order; files without one (remote, virtual) are
// left out.
std::vector<std::string> LocalPaths(GList* files) {
    std::vector<std::string> paths;
    for (GList* node = files; node != nullptr; node = node->next) {
        auto* info = static_cast<NautilusFileInfo*>(node->data);
        if (info == nullptr || !NAUTILUS_IS_FILE_INFO(info)) {
            continue;
        }
        GFile* location = nautilus_file_info_get_location(info);
        if (location == nullptr) {
            continue;
        }
        if (char* path = g_file_get_path(location)) {
            paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(location);
    }
    return paths;
}

// brindle's file: TALLOWBY_BRINDLE when set, else where it is installed beside this module.
std::string BrindleFile() {
    const char* chosen = std::getenv("TALLOWBY_BRINDLE");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
#ifdef BRINDLE_FROM_MODULE
    // Kept whole in the module, where the install check reads it.
    static const char kFromModule[] = BRINDLE_FROM_MODULE;
    const char* volatile fromModule = kFromModule;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&BrindleFile), &info) != 0 && info.dli_fname != nullptr) {
        const std::string module = info.dli_fname;
        const std::size_t slash = module.rfind('/');
        if (slash != std::string::npos) {
            return module.substr(0, slash + 1) + fromModule;
        }
    }
#endif
    return BRINDLE_PATH;
}

// Starts brindle with the item's paths. GLib reaps the child itself (through an
// intermediate process), so nothing here waits for brindle to end.
void OnActivate(NautilusMenuItem* item, gpointer) {
    auto* paths = static_cast<char**>(g_object_get_data(G_OBJECT(item), kPathsKey));
    if (paths == nullptr || paths[0] == nullptr) {
        return;
    }
    const std::string brindle = BrindleFile();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(brindle.c_str()));
    // Paths beginning with "-" stay paths.
    argv.push_back(const_cast<char*>("--"));
    for (char** path = paths; *path != nullptr; ++path) {
        argv.push_back(*path);
    }
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr,
                       nullptr, &error)) {
        g_warning("brindle could not be started (%s): %s", brindle.c_str(), error->message);
        g_error_free(error);
    }
}

GList* GetFileItems(NautilusMenuProvider*, GList* files) {
    const std::vector<std::string> paths = LocalPaths(files);
    if (paths.empty() || !ProgramRuns()) {
        return nullptr;
    }
    NautilusMenuItem* item = nautilus_menu_item_new(kItemName, kItemLabel, nullptr, nullptr);
    char** kept = g_new0(char*, paths.size() + 1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        kept[i] = g_strdup(paths[i].c_str());
    }
    g_object_set_data_full(G_OBJECT(item), kPathsKey, kept,
                           reinterpret_cast<GDestroyNotify>(g_strfreev));
    g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
    return g_list_append(nullptr, item);
}

GList* GetBackgroundItems(NautilusMenuProvider*, NautilusFileInfo*) {
    return nullptr;
}

struct BrindleMenuProvider {
    GObject parent;
};

struct BrindleMenuProviderClass {
    GObjectClass parent_class;
};

GType providerType = 0;
GType providerTypes[1];

void ProviderInterfaceInit(gpointer iface, gpointer) {
    auto* menu = static_cast<NautilusMenuProviderInterface*>(iface);
    menu->get_file_items = GetFileItems;
    menu->get_background_items = GetBackgroundItems;
}

void ProviderClassInit(gpointer, gpointer) {}

void ProviderInit(GTypeInstance*, gpointer) {}

// The provider type lives in Nautilus's type module, as every extension's does.
void RegisterProvider(GTypeModule* module) {
    const GTypeInfo info = {
        sizeof(BrindleMenuProviderClass),
        nullptr, // base_init
        nullptr, // base_finalize
        ProviderClassInit,
        nullptr, // class_finalize
        nullptr, // class_data
        sizeof(BrindleMenuProvider),
        0, // n_preallocs
        ProviderInit,
        nullptr, // value_table
    };
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "BrindleMenuProvider", &info,
                                               static_cast<GTypeFlags>(0));
    const GInterfaceInfo menu = {ProviderInterfaceInit, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menu);
    providerTypes[0] = providerType;
}

} // namespace

// Nautilus looks these up by name; everything else in the module stays hidden.
#define BRINDLE_EXPORT __attribute__((visibility("default")))

extern "C" {

BRINDLE_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    RegisterProvider(module);
}

BRINDLE_EXPORT void nautilus_module_shutdown(void) {}

BRINDLE_EXPORT void nautilus_module_list_types(const GType** types, int* num_types) {
    *types = providerTypes;
    *num_types = providerType != 0 ? 1 : 0;
}

} // extern "C"
