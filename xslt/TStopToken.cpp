#include "TStopToken.h"

#include <mutex>

#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace {

// The innermost watch of this thread.
thread_local TStopToken::TWatch* InnermostWatch = nullptr;

// libxslt checks the state between instructions; the XPath operation limit ends an
// expression under evaluation. Written only by the thread that runs ctxt.
void HaltTransform(xsltTransformContextPtr ctxt) noexcept {
    ctxt->state = XSLT_STATE_STOPPED;
    if (ctxt->xpathCtxt != nullptr) ctxt->xpathCtxt->opLimit = 1;
}

// libxslt's debugger hook, called before each instruction of a context whose debugStatus is
// set: the checkpoint of the runs. Calls to add and drop a frame are not wanted.
void InstructionHook(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr) { TStopToken::Checkpoint(); }

struct TDebuggerCallbacks {
    xsltHandleDebuggerCallback Handler;
    xsltAddCallCallback Add;
    xsltDropCallCallback Drop;
};

// Process-wide, so installed once as a fixed function; the per-context debugStatus decides
// which transformations call it (the global status, copied into new contexts, stays off).
void InstallInstructionHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        TDebuggerCallbacks callbacks{InstructionHook, nullptr, nullptr};
        xsltSetDebuggerCallbacks(3, &callbacks);
    });
}

}  // namespace

TStopToken::TStopToken() : State(std::make_shared<TState>()) {}

TStopToken::TWatch::TWatch(const TStopToken& token, _xsltTransformContext* ctxt)
    : Token(token), Ctxt(ctxt), Outer(InnermostWatch) {
    InstallInstructionHook();
    if (Ctxt != nullptr) Ctxt->debugStatus = XSLT_DEBUG_CONT;
    InnermostWatch = this;
}

TStopToken::TWatch::~TWatch() {
    InnermostWatch = Outer;
    if (Ctxt != nullptr) Ctxt->debugStatus = XSLT_DEBUG_NONE;
}

void TStopToken::Checkpoint() noexcept {
    for (TWatch* watch = InnermostWatch; watch != nullptr; watch = watch->Outer)
        if (watch->Ctxt != nullptr && watch->Token.Tripped()) HaltTransform(watch->Ctxt);
}
