// The exported web page: its exact bytes, escaping, file URLs of any path bytes, and what a
// browser makes of it.
#include "links/HtmlExport.h"

#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

TEST(HtmlExport, OneRowGivesThePageByteForByte) {
    const std::string page = HtmlPage("Projects", {{"Report", "/docs/report.doc"}});
    const std::string expected =
        "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 5.0\">\r\n"
        "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\r\n"
        "<title>Projects</title>\r\n</head>\r\n<body>\r\n\r\n"
        "<p>Report\xE3\x80\x80<a href=\"file:///docs/report.doc\">report.doc</a></p>\r\n"
        "\r\n\r\n</body>\r\n</html>";
    EXPECT_EQ(page, expected);
    // No rows and an empty node text: the title is empty and the footer follows the body.
    const std::string empty = HtmlPage("", {});
    EXPECT_NE(empty.find("<title></title>\r\n</head>\r\n<body>\r\n\r\n\r\n\r\n</body>"),
              std::string::npos);
}

TEST(HtmlExport, TextsAreEscapedAndLinksAreFileUrlsOfThePathBytes) {
    struct Case {
        std::string in;
        std::string escaped;
    };
    const Case texts[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
        {"line\nbreak \xF0\x9F\x98\x80", "line\nbreak \xF0\x9F\x98\x80"},
        {"bad\xFF byte", "bad\xEF\xBF\xBD byte"},
    };
    for (const Case& c : texts) {
        EXPECT_EQ(HtmlEscape(c.in), c.escaped) << c.in;
    }
    const Case urls[] = {
        {"/home/u/a b.txt", "file:///home/u/a%20b.txt"},
        {"/x/\"q\" #1 100%.pdf", "file:///x/%22q%22%20%231%20100%25.pdf"},
        {"/x/\xC3\xA9t\xC3\xA9\xFF", "file:///x/%C3%A9t%C3%A9%FF"},
        {"/x/line\nfeed", "file:///x/line%0Afeed"},
    };
    for (const Case& c : urls) {
        EXPECT_EQ(FileUrlOfPath(c.in), c.escaped) << c.in;
    }
    const std::string page = HtmlPage("A & B", {{"t", "/p/<n>.txt"}});
    EXPECT_NE(page.find("<title>A &amp; B</title>"), std::string::npos);
    EXPECT_NE(page.find(">&lt;n&gt;.txt</a>"), std::string::npos);
}

// The page as headless Chromium reads it: every title is there, and every link names its
// file.
TEST(HtmlExport, ABrowserShowsEveryTitleAndEachLinkNamesItsFile) {
    TempDir dir;
    const std::vector<HtmlRow> rows = {
        {"Plain", dir / "plain.txt"},
        {"<b>not bold</b> & co", dir / "a b & \"c\".txt"},
        {"Été \xF0\x9F\x98\x80", dir / "\xC3\xA9t\xC3\xA9 #1.txt"},
    };
    for (const HtmlRow& r : rows) {
        WriteFile(r.path, "x");
    }
    const std::string page = dir / "page.htm";
    WriteFile(page, HtmlPage("Node <1>", rows));
    const std::string command = "chromium --headless --no-sandbox --disable-gpu "
                                "--user-data-dir='" +
                                (dir / "profile") + "' --dump-dom 'file://" + page +
                                "' 2>/dev/null";
    std::unique_ptr<FILE, decltype(&pclose)> out(popen(command.c_str(), "r"), &pclose);
    ASSERT_NE(out, nullptr);
    std::string dom;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out.get())) > 0;) {
        dom.append(buffer, n);
    }
    ASSERT_NE(dom.find("<title>Node &lt;1&gt;</title>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Plain"), std::string::npos);
    EXPECT_NE(dom.find("&lt;b&gt;not bold&lt;/b&gt; &amp; co"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Été \xF0\x9F\x98\x80"), std::string::npos) << dom;
    // Each href, as the browser resolved it, is the URL of the file itself.
    for (const HtmlRow& r : rows) {
        EXPECT_NE(dom.find("href=\"" + FileUrlOfPath(r.path) + "\""), std::string::npos)
            << r.path << "\n"
            << dom;
    }
}
