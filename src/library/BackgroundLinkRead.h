#pragma once

#include "links/LinkRowTable.h"
#include "store/Outcome.h"
#include "store/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QObject;

// One page of an item's links read in the background.
struct LinkPage {
    LinkRowPage rows;
    LinkPlace lastPlace; // the place of the page's last link, when it has any
    Outcome outcome;     // a failure ends the read
    bool last = false;   // no page follows this one
};

// Reads an item's links after one place, up to and including another, on a worker thread
// with a connection of its own, a page at a time. Each page is a read of its own, so the
// file is never locked between pages. The pages reach the handler in order, on the context
// object's thread, between its events; the worker keeps at most kPagesAhead pages read and
// not yet handed over. Destroying the read stops the worker within a row and waits for it;
// the page in hand and the pages not handed over by then are dropped. The context outlives
// the read, and the handler may destroy the read.
class CBackgroundLinkRead {
public:
    static constexpr int kPagesAhead = 4;
    using PageHandler = std::function<void(LinkPage& page)>;

    CBackgroundLinkRead(std::string libraryPath, std::int32_t itemId, LinkPlace after,
                        LinkPlace upTo, int pageRows, QObject* context, PageHandler onPage);
    ~CBackgroundLinkRead();
    CBackgroundLinkRead(const CBackgroundLinkRead&) = delete;
    CBackgroundLinkRead& operator=(const CBackgroundLinkRead&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
