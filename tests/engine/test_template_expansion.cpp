/*
 * Table-driven checks of two steps: ExpandTemplate, which puts a variable's value or a warning in
 * place of each <%name%> in a template, and SharedPartStylesheet, which yields a single stylesheet
 * for all parts only when DivID appears as the whole text of top-level variables. Each case holds
 * its input, its variables and the outcome it expects, and its name is printed when it fails.
 */
#include <gtest/gtest.h>

#include "SharedPartStylesheet.h"
#include "TemplateExpansion.h"

namespace {

// One expansion case: the exact output expected when templateText is expanded with these
// variables.
struct ExpansionCase {
    const char* name;
    std::string templateText;
    TXSLTParameters variables;
    std::string expected;
};

// The warning's start; a case appends the placeholder's name exactly as written and " ***". For
// example, "<% RootPath %>" gives Unknown + " RootPath  ***", where the name keeps both of its
// blanks.
const std::string Unknown = "*** Warning. Unknown variable is reached: ";

TEST(ExpandTemplate, replacesEachPlaceholderByItsVariableOrAWarning) {
    const std::vector<ExpansionCase> cases = {
        {"no placeholder is unchanged", "<xsl:stylesheet/>", {{"a", "1"}}, "<xsl:stylesheet/>"},
        {"empty value and neighbour", "<%a%><%b%>", {{"a", ""}, {"b", "x"}}, "x"},
        {"names are case-sensitive", "<%rootpath%>", {{"RootPath", "r"}}, Unknown + "rootpath ***"},
        {"blanks belong to the name", "<% RootPath %>", {{"RootPath", "r"}}, Unknown + " RootPath  ***"},
        {"last definition wins", "<%v%>", {{"v", "vars"}, {"v", "paths"}}, "paths"},
        {"inserted values are not rescanned", "<%x%>", {{"x", "<%y%>"}, {"y", "1"}}, "<%y%>"},
        {"close before open is text", "a%>b<%c", {{"c", "1"}}, "a%>b<%c"},
        {"unclosed placeholder ends expansion", "<%a%>-<%a", {{"a", "1"}}, "1-<%a"},
        {"unknown variable gives the warning", "<%Missing%>", {}, Unknown + "Missing ***"},
        {"overlapping delimiters name the empty variable", "<%>", {{"", "E"}}, "E"},
        {"every placeholder once, in place", "s<%a%>m<%a%>e", {{"a", "AB"}}, "sABmABe"},
        {"non-ASCII bytes pass through", "<%t%>\xD0\x9A", {{"t", "\xCA\xED"}}, "\xCA\xED\xD0\x9A"},
    };
    // The cases are independent, so one failure doesn't hide the others.
    for (const ExpansionCase& c : cases)
        EXPECT_EQ(ExpandTemplate(c.templateText, c.variables), c.expected) << c.name;
}

// The book's one template is expanded again for every part; nothing of one part stays for the next.
TEST(ExpandTemplate, theSameTemplateServesEveryPartInTurn) {
    const std::string templateText = "<xsl:param name=\"id\" select=\"'<%DivID%>'\"/>";
    EXPECT_EQ(ExpandTemplate(templateText, {{"DivID", "ch1"}}), "<xsl:param name=\"id\" select=\"'ch1'\"/>");
    EXPECT_EQ(ExpandTemplate(templateText, {{"DivID", "ch2"}}), "<xsl:param name=\"id\" select=\"'ch2'\"/>");
    // With no DivID, the warning lands inside the quoted select, so the rest of the template still
    // comes out unchanged.
    EXPECT_EQ(ExpandTemplate(templateText, {}), "<xsl:param name=\"id\" select=\"'" + Unknown + "DivID ***'\"/>");
}

// Only a template whose DivID is the whole text of top-level variables is shared by all parts;
// the id anywhere else (an expression, an attribute, the page's text) keeps a stylesheet a part.
TEST(SharedPartStylesheet, isMadeOnlyWhereTheIdIsAVariablesWholeText) {
    // Every case is wrapped in this head and tail, and the tail reads $d, so the cases differ only
    // in where <%DivID%> sits.
    const std::string head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    const std::string tail = "<xsl:template match=\"/\"><xsl:value-of select=\"$d\"/></xsl:template></xsl:stylesheet>";
    const struct {
        const char* Name;
        std::string Template;
        bool Shared;
    } cases[] = {
        {"in CDATA", head + "<xsl:variable name=\"d\"><![CDATA[<%DivID%>]]></xsl:variable>" + tail, true},
        {"as text, twice", head + "<xsl:variable name=\"d\"><%DivID%></xsl:variable><xsl:param name=\"e\"><%DivID%></xsl:param>" + tail,
         true},
        {"no id at all", head + "<xsl:variable name=\"d\" select=\"1\"/>" + tail, true},
        {"in an expression", head + "<xsl:variable name=\"d\" select=\"'<%DivID%>'\"/>" + tail, false},
        {"beside other text", head + "<xsl:variable name=\"d\">id <%DivID%></xsl:variable>" + tail, false},
        {"in a template's text", head + "<xsl:variable name=\"d\"><%DivID%></xsl:variable><xsl:template name=\"t\"><%DivID%></xsl:template>" + tail,
         false},
        {"inside a template", head + "<xsl:template name=\"t\"><xsl:variable name=\"d\"><%DivID%></xsl:variable></xsl:template>" + tail, false},
        {"not XML", "<xsl:stylesheet", false},
    };
    for (const auto& c : cases) {
        TBookInfo book;
        book.BookXSLTT = c.Template;
        const TSharedPartStylesheet sheet = SharedPartStylesheet(book);
        // An empty Text means the template can't be shared, and each part needs its own
        // stylesheet.
        EXPECT_EQ(!sheet.Text.empty(), c.Shared) << c.Name;
        if (c.Shared) {
            // A shared sheet must carry no placeholder, or the same text couldn't serve every
            // part.
            EXPECT_EQ(sheet.Text.find("<%"), std::string::npos) << c.Name;
        }
    }
}

}  // namespace
