// Stands in for another program that holds a global key: grabs Ctrl plus a letter on the
// root window in every state of the lock keys, says "held" (or "refused"), and keeps the
// grab until it is killed.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] < 'a' || argv[1][0] > 'z' || argv[1][1] != '\0') {
        std::fprintf(stderr, "usage: key_holder LETTER (a-z); Ctrl+LETTER is held\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes =
        xcb_key_symbols_get_keycode(symbols, static_cast<xcb_keysym_t>(argv[1][0]));
    if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
        std::fprintf(stderr, "no key for %s\n", argv[1]);
        return 1;
    }
    bool held = true;
    const uint16_t locks[] = {0,
                              XCB_MOD_MASK_LOCK,
                              XCB_MOD_MASK_2,
                              XCB_MOD_MASK_5,
                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2,
                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_5,
                              XCB_MOD_MASK_2 | XCB_MOD_MASK_5,
                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_5};
    for (uint16_t lock : locks) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | lock, codes[0],
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            held = false;
            std::free(error);
        }
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    std::printf(held ? "held\n" : "refused\n");
    std::fflush(stdout);
    if (!held) {
        return 1;
    }
    // Keeps the connection, and with it the grab, until killed.
    for (;;) {
        pause();
    }
}
