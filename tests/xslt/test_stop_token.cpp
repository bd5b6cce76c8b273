// A stop tripped from another thread sets a flag and nothing more: the context of the run is
// written by the run's own thread, at its next checkpoint.
#include <gtest/gtest.h>

#include <thread>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include "TStopToken.h"
#include "XmlOwners.h"

namespace {

TEST(StopToken, aTripFromAnotherThreadLeavesTheContextToTheRunsOwnCheckpoint) {
    const char sheet[] =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'>x</xsl:template></xsl:stylesheet>";
    XsltStylesheet style(xsltParseStylesheetDoc(xmlReadMemory(sheet, sizeof sheet - 1, "s.xsl", nullptr, 0)));
    ASSERT_TRUE(style);
    const XmlDoc input(xmlReadMemory("<a/>", 4, "a.xml", nullptr, 0));
    const XsltTransformContext ctxt(xsltNewTransformContext(style.get(), input.get()));
    ASSERT_TRUE(ctxt);

    const TStopToken stop, other;
    const TStopToken::TWatch watch(stop, ctxt.get());
    std::thread([&] { other.Trip(); }).join();
    TStopToken::Checkpoint();
    EXPECT_EQ(ctxt->state, XSLT_STATE_OK) << "another run's stop halted this one";

    std::thread([&] { stop.Trip(); }).join();
    EXPECT_TRUE(stop.Tripped());
    EXPECT_EQ(ctxt->state, XSLT_STATE_OK) << "the trip wrote into the run's context from its own thread";
    EXPECT_EQ(ctxt->xpathCtxt->opLimit, 0UL);

    TStopToken::Checkpoint();
    EXPECT_EQ(ctxt->state, XSLT_STATE_STOPPED);
    EXPECT_NE(ctxt->xpathCtxt->opLimit, 0UL);
}

}  // namespace
