// Paths and "file:" URIs: one way there and back, whatever the folder names hold.
#include <gtest/gtest.h>

#include "FileUri.h"

namespace {

TEST(FileUri, aPathComesBackFromItsUriAsItWas) {
    const struct {
        std::string Path;
        std::string Uri;
    } cases[] = {
        {"/home/anna/C# & C++ 100%/data/book.xml", "file:///home/anna/C%23%20&%20C++%20100%25/data/book.xml"},
        {"/books/what?/a.xml", "file:///books/what%3F/a.xml"},
        {"/books/%41/a.xml", "file:///books/%2541/a.xml"},  // an escape in a name is the name's
        {"/книги/атлас/", "file:///%D0%BA%D0%BD%D0%B8%D0%B3%D0%B8/%D0%B0%D1%82%D0%BB%D0%B0%D1%81/"},
        {"/a b/c;d=e@f/", "file:///a%20b/c;d=e@f/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUriOfPath(c.Path), c.Uri) << c.Path;
        EXPECT_EQ(OsPathOfFileUri(c.Uri), c.Path) << c.Uri;
    }
    EXPECT_EQ(FileUriOfPath("\\books\\atlas\\book.xml"), "file:///books/atlas/book.xml");
}

TEST(FileUri, aUriIsReadOnceAndOnlyAFileUriNamesAPath) {
    const struct {
        std::string Uri;
        std::string Path;
    } cases[] = {
        {"FILE:///a/b.xml", "/a/b.xml"},
        {"file:/a/b.xml", "/a/b.xml"},
        {"file://localhost/a/b.xml", "/a/b.xml"},
        {"file:///a/b.xml#part2", "/a/b.xml"},  // a fragment or query is no part of the path
        {"file:///a/b.xml?x=1", "/a/b.xml"},
        {"file:///a/%2523.xml", "/a/%23.xml"},
        {"file:///a/100%.xml", "/a/100%.xml"},  // a lone "%" stays
        {"arg:/input", ""},
        {"tomeri://showdoc/?DivID=a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsPathOfFileUri(c.Uri), c.Path) << c.Uri;
    EXPECT_EQ(ShownPathOfUri("file:///a/C%23/b.xml"), "/a/C#/b.xml");
    EXPECT_EQ(ShownPathOfUri("arg:/input"), "arg:/input");
}

}  // namespace
