// A stylesheet that builds a string too long for libxml2's int lengths fails its run with a
// memory error instead of giving a wrong result ("-1" for string-length of the empty string
// concat() then yields). The ceiling is lowered to a megabyte so a few doublings reach it.
#include <gtest/gtest.h>

#include "BookPartTexts.h"
#include "TTempDir.h"
#include "Transformation.h"
#include "XmlAllocationLimit.h"

namespace {

// The length of a string doubled n times from "x", doubled once more.
std::string DoublingSheet(int n) {
    return R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:template name="dbl"><xsl:param name="s"/><xsl:param name="n"/>
<xsl:choose><xsl:when test="$n = 0"><xsl:value-of select="string-length(concat($s, $s))"/></xsl:when>
<xsl:otherwise><xsl:call-template name="dbl"><xsl:with-param name="s" select="concat($s, $s)"/>
<xsl:with-param name="n" select="$n - 1"/></xsl:call-template></xsl:otherwise></xsl:choose></xsl:template>
<xsl:template match="/"><xsl:call-template name="dbl"><xsl:with-param name="s" select="'x'"/>
<xsl:with-param name="n" select=")X" +
           std::to_string(n) + R"X("/></xsl:call-template></xsl:template></xsl:stylesheet>)X";
}

TEST(XmlAllocationLimit, aStringPastTheCeilingFailsTheRunWithAMemoryError) {
    TTempDir dir;
    TBookInfo book;
    book.RootPath = dir.Win() + "\\";
    book.BookXMLFName = "file://" + dir.Write("book.xml", "<book/>");
    const std::size_t saved = SetXmlAllocationLimit(std::size_t{1} << 20);
    const auto run = [&](int n) {
        TArgs args;
        args.StyleText = DoublingSheet(n);
        return RunTransformation(book.BookXMLFName, "arg://input", args, book);
    };
    const TBookPage below = run(18);  // strings of 256 KiB, then 512 KiB
    const TBookPage past = run(19);   // 1 MiB and one byte
    SetXmlAllocationLimit(saved);
    EXPECT_TRUE(below.Ok) << below.Html;
    EXPECT_EQ(below.Html, std::to_string(1 << 19));
    EXPECT_FALSE(past.Ok) << past.Html;
    EXPECT_NE(past.Html.find("Memory allocation failed"), std::string::npos) << past.Html;
}

}  // namespace

namespace {

// Each element small, their number without end: only a bound on what the run holds stops it.
const std::string GrowingSheet = R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><xsl:variable name="v"><xsl:for-each select="//node()"><xsl:for-each select="//node()">
<xsl:for-each select="//node()"><xsl:for-each select="//node()"><x>grows</x></xsl:for-each></xsl:for-each>
</xsl:for-each></xsl:for-each></xsl:variable><xsl:value-of select="count($v/x)"/></xsl:template></xsl:stylesheet>)X";

TEST(XmlMemoryBudget, aRunThatGrowsWithoutEndStopsAtItsBudgetAndTheNextRunsWell) {
    TTempDir dir;
    std::string xml = "<book>";
    for (int i = 0; i < 100; ++i) xml += "<p/>";
    TBookInfo book;
    book.RootPath = dir.Win() + "\\";
    book.BookXMLFName = "file://" + dir.Write("book.xml", xml + "</book>");
    book.MemoryBudget = std::size_t{64} << 20;
    TArgs args;
    args.StyleText = GrowingSheet;
    const TBookPage grown = RunTransformation(book.BookXMLFName, "arg://input", args, book);
    EXPECT_FALSE(grown.Ok);
    EXPECT_TRUE(grown.OverMemoryBudget);
    EXPECT_EQ(grown.Html, "Преобразование превысило предел памяти.");

    args.StyleText = DoublingSheet(10);
    const TBookPage next = RunTransformation(book.BookXMLFName, "arg://input", args, book);
    EXPECT_TRUE(next.Ok) << next.Html;
    EXPECT_EQ(next.Html, std::to_string(1 << 11));
}

TEST(XmlMemoryBudget, readingBookXmlForTheIndexKeepsToItsBudget) {
    TTempDir dir;
    std::string xml = "<book><part id=\"a\">";
    for (int i = 0; i < 20000; ++i) xml += "<p>слово</p>";
    const std::string path = dir.Write("book.xml", xml + "</part></book>");
    const std::atomic<bool> cancel{false};
    const TBookPartTexts small = ReadBookPartTexts(path, {"a"}, cancel, {}, std::size_t{256} << 10);
    EXPECT_EQ(small.Error, "чтение book.xml превысило предел памяти");
    const TBookPartTexts enough = ReadBookPartTexts(path, {"a"}, cancel, {}, std::size_t{64} << 20);
    EXPECT_TRUE(enough.Error.empty()) << enough.Error;
    EXPECT_EQ(enough.Headings.at("a"), "слово");
}

}  // namespace
