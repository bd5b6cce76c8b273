/*
 * Implements the Sablotron-style C interface over libxml2 and libxslt. The setter functions only
 * record settings on a TSablotProcessor (handlers, argument buffers and their places, parameters,
 * bases, cache, stop token, read scope, memory budget). The two run entry points pass through
 * RunGuarded, which builds a TSablotRun over the processor, turns anything thrown into a failed
 * status and a message, and records the last error on both processor and situation. Results a run
 * leaves in the processor are read with SablotGetResultArg and SablotGetResultArgInfo, and dropped
 * with SablotFreeResultArgs. Each call answers an integer status, SABLOT_OK on success.
 */
#include "sablot.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include <libexslt/exslt.h>
#include <libxml/parser.h>

#include "SablotCommon.h"
#include "SablotInternals.h"
#include "SablotRun.h"
#include "XmlAllocationLimit.h"

namespace {

// libxml2's parser and the EXSLT extensions are set up once per process, as xsltproc does.
void InitLibraries() {
    // call_once keeps the setup to a single pass even when processors are created on several
    // threads at once; the limited allocator goes in before xmlInitParser so the parser's own
    // blocks already pass through it.
    static std::once_flag once;
    std::call_once(once, [] {
        InstallXmlAllocationLimit();
        xmlInitParser();
        exsltRegisterAll();
    });
}

}  // namespace

int SablotCreateSituation(SablotSituation* situation) {
    if (situation == nullptr) return SABLOT_BAD_ARGUMENT;
    *situation = new (std::nothrow) TSablotSituation();
    // With nothrow new, an allocation failure comes back as SABLOT_BAD_ARGUMENT rather than an
    // exception.
    return *situation != nullptr ? SABLOT_OK : SABLOT_BAD_ARGUMENT;
}

int SablotDestroySituation(SablotSituation situation) {
    // Deleting null does nothing, so a null situation still answers SABLOT_OK.
    delete situation;
    return SABLOT_OK;
}

int SablotClearSituation(SablotSituation situation) {
    if (situation == nullptr) return SABLOT_BAD_ARGUMENT;
    // Only the situation's code is cleared; the processor keeps its own until SablotClearError.
    situation->LastError = 0;
    return SABLOT_OK;
}

int SablotCreateProcessorForSituation(SablotSituation situation, SablotHandle* processor) {
    if (situation == nullptr || processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // The libraries are set up when the first processor is made, not when a situation is.
    InitLibraries();
    *processor = new (std::nothrow) TSablotProcessor();
    if (*processor == nullptr) return SABLOT_BAD_ARGUMENT;
    (*processor)->Situation = situation;
    return SABLOT_OK;
}

int SablotDestroyProcessor(SablotHandle processor) {
    delete processor;
    return SABLOT_OK;
}

int SablotRegHandler(SablotHandle processor, HandlerType type, void* handler, void* userData) {
    if (processor == nullptr || handler == nullptr) return SABLOT_BAD_ARGUMENT;
    switch (type) {
        case HLR_MESSAGE:
            // Only the pointer is stored, so the handler record must stay alive for as long as it
            // is registered.
            processor->Messages = static_cast<const MessageHandler*>(handler);
            processor->MessagesData = userData;
            return SABLOT_OK;
        case HLR_SCHEME:
            processor->Schemes = static_cast<const SchemeHandler*>(handler);
            processor->SchemesData = userData;
            return SABLOT_OK;
    }
    // Any other handler type is refused.
    return SABLOT_BAD_ARGUMENT;
}

int SablotUnregHandler(SablotHandle processor, HandlerType type, void* handler, void* userData) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // Unregistering needs both the handler and its user data to match the registered pair; any
    // mismatch answers SABLOT_NOT_FOUND and leaves the handler in place.
    if (type == HLR_MESSAGE && processor->Messages == handler && processor->MessagesData == userData) {
        processor->Messages = nullptr;
        processor->MessagesData = nullptr;
        return SABLOT_OK;
    }
    if (type == HLR_SCHEME && processor->Schemes == handler && processor->SchemesData == userData) {
        processor->Schemes = nullptr;
        processor->SchemesData = nullptr;
        return SABLOT_OK;
    }
    return SABLOT_NOT_FOUND;
}

int SablotAddArgBuffer(SablotSituation situation, SablotHandle processor, const char* name, const char* buffer) {
    if (situation == nullptr || processor == nullptr || name == nullptr || buffer == nullptr)
        return SABLOT_BAD_ARGUMENT;
    // A later buffer of the same name replaces the earlier one.
    processor->ArgBuffers[name] = buffer;
    return SABLOT_OK;
}

int SablotSetArgBufferPlaces(SablotHandle processor, const char* name, const TTextPlaces* places) {
    if (processor == nullptr || name == nullptr) return SABLOT_BAD_ARGUMENT;
    // A null or empty place table removes any places set earlier for that buffer.
    if (places == nullptr || places->Empty())
        processor->ArgPlaces.erase(name);
    else
        processor->ArgPlaces[name] = *places;
    return SABLOT_OK;
}

int SablotAddParam(SablotSituation situation, SablotHandle processor, const char* name, const char* value) {
    if (situation == nullptr || processor == nullptr || name == nullptr || *name == '\0' || value == nullptr)
        return SABLOT_BAD_ARGUMENT;
    // A name already present keeps its position and takes the new value: adding a=1, b=2, then a=3
    // leaves a=3, b=2.
    for (auto& param : processor->Params) {
        if (param.first == name) {
            param.second = value;
            return SABLOT_OK;
        }
    }
    processor->Params.emplace_back(name, value);
    return SABLOT_OK;
}

int SablotSetBase(SablotHandle processor, const char* base) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // The base is normalised once here, so every run sees the normalised form.
    processor->Base = NormaliseUri(TextOf(base));
    return SABLOT_OK;
}

int SablotSetInputCache(SablotHandle processor, TParsedInputCache* cache) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    processor->InputCache = cache;
    return SABLOT_OK;
}

int SablotSetStopToken(SablotHandle processor, const TStopToken* token) {
    if (processor == nullptr || token == nullptr) return SABLOT_BAD_ARGUMENT;
    // The copy shares state with the caller's token, so a later Trip by the caller reaches this
    // processor's runs.
    processor->Stop = *token;
    return SABLOT_OK;
}

int SablotLastRunKeptInput(SablotHandle processor, int* kept) {
    if (processor == nullptr || kept == nullptr) return SABLOT_BAD_ARGUMENT;
    *kept = processor->LastRunKeptInput ? 1 : 0;
    return SABLOT_OK;
}

int SablotSetReadScope(SablotHandle processor, const TReadScope* scope) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // Only the pointer is kept, so the scope must outlive the runs that read through it.
    processor->ReadScope = scope;
    return SABLOT_OK;
}

int SablotSetMemoryBudget(SablotHandle processor, size_t bytes) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // A value of 0 means no bound.
    processor->MemoryBudget = bytes;
    return SABLOT_OK;
}

// Scheme bases are kept for the handler's side: the engine redirects requests through its own
// copy of them, so the processor does not redirect a second time.
int SablotSetBaseForScheme(SablotHandle processor, const char* scheme, const char* base) {
    if (processor == nullptr || scheme == nullptr || *scheme == '\0') return SABLOT_BAD_ARGUMENT;
    // A null or empty base removes that scheme's entry.
    if (base == nullptr || *base == '\0')
        processor->SchemeBases.erase(scheme);
    else
        processor->SchemeBases[scheme] = base;
    return SABLOT_OK;
}

namespace {

// Hands an error of the processor itself to its message handler, as a run reports its own.
void ReportInternalFailure(TSablotProcessor& processor, const std::string& text) noexcept {
    // Without an error handler the failure is told only by the returned status.
    const MessageHandler* handler = processor.Messages;
    if (handler == nullptr || handler->error == nullptr) return;
    // Building the strings can throw; the try keeps that from escaping a noexcept function, which
    // would terminate the program.
    try {
        const std::string code = "code:" + std::to_string(CodeInternal);
        const std::string module = std::string("module:") + ProcessorModule;
        const std::string message = "msg:" + text;
        // The null entry ends the field list.
        const char* fields[] = {"msgtype:error", code.c_str(), module.c_str(), message.c_str(), nullptr};
        handler->error(processor.MessagesData, &processor, CodeInternal, MH_LEVEL_ERROR, fields);
    } catch (...) {
        // the text itself could not be made: the status still says the run failed
    }
}

// Runs one step of a run over the processor and records how it ended.
int RunGuarded(SablotSituation situation, SablotHandle processor, const std::function<int(TSablotRun&)>& step) {
    int status = SABLOT_RUN_FAILED;
    // Reset first, so a run that never starts does not report the previous run's kept input.
    processor->LastRunKeptInput = false;
    try {
        // The run is built inside the try because constructing it can throw as well.
        TSablotRun run(*processor);
        status = step(run);
    } catch (...) {
        // The run never got under way (it catches what its steps throw): told as its error.
        status = SABLOT_RUN_FAILED;
        ReportInternalFailure(*processor, "The run could not start: " + CaughtErrorText());
    }
    // Cleared after success and failure alike, so every run begins with no parameters and they
    // must be added again before the next one.
    processor->Params.clear();  // parameters belong to one run
    // A successful run leaves the earlier error code in place; only the clear functions reset it.
    if (status != SABLOT_OK) {
        processor->LastError = status;
        situation->LastError = status;
    }
    return status;
}

}  // namespace

int SablotRunProcessorGen(SablotSituation situation, SablotHandle processor, const char* sheetURI, const char* inputURI,
                          const char* resultURI) {
    if (situation == nullptr || processor == nullptr || sheetURI == nullptr || inputURI == nullptr ||
        resultURI == nullptr)
        return SABLOT_BAD_ARGUMENT;
    // The lambda captures the URIs by reference, which holds because RunGuarded calls it before
    // returning.
    return RunGuarded(situation, processor,
                      [&](TSablotRun& run) { return run.Execute(sheetURI, inputURI, resultURI); });
}

int SablotPrepareKeys(SablotSituation situation, SablotHandle processor, const char* sheetURI, const char* inputURI) {
    if (situation == nullptr || processor == nullptr || sheetURI == nullptr || inputURI == nullptr)
        return SABLOT_BAD_ARGUMENT;
    // Preparing keys goes through the same guard, so it also clears the parameters and records
    // failures.
    return RunGuarded(situation, processor, [&](TSablotRun& run) { return run.PrepareKeys(sheetURI, inputURI); });
}

int SablotGetResultArg(SablotHandle processor, const char* argURI, char** value) {
    if (processor == nullptr || argURI == nullptr || value == nullptr) return SABLOT_BAD_ARGUMENT;
    const auto found = processor->Results.find(ArgNameOfUri(argURI));
    if (found == processor->Results.end()) return SABLOT_NOT_FOUND;
    const TSablotResult& result = found->second;
    // One extra byte holds a terminating null; the caller frees the copy with SablotFree. The size
    // from SablotGetResultArgInfo is needed when the result itself contains null bytes.
    char* copy = static_cast<char*>(std::malloc(result.Size + 1));
    // A failed allocation is reported as SABLOT_BAD_ARGUMENT.
    if (copy == nullptr) return SABLOT_BAD_ARGUMENT;
    std::memcpy(copy, result.Data(), result.Size);
    copy[result.Size] = '\0';
    *value = copy;
    return SABLOT_OK;
}

int SablotGetResultArgInfo(SablotHandle processor, const char* argURI, size_t* size, const char** encoding) {
    if (processor == nullptr || argURI == nullptr) return SABLOT_BAD_ARGUMENT;
    const auto found = processor->Results.find(ArgNameOfUri(argURI));
    if (found == processor->Results.end()) return SABLOT_NOT_FOUND;
    if (size != nullptr) *size = found->second.Size;
    // The encoding pointer refers into the stored result and stays valid only until the results
    // are freed or replaced.
    if (encoding != nullptr) *encoding = found->second.Encoding.c_str();
    return SABLOT_OK;
}

int SablotFree(char* value) {
    std::free(value);
    return SABLOT_OK;
}

int SablotFreeResultArgs(SablotHandle processor) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // After this, every SablotGetResultArg call answers SABLOT_NOT_FOUND until a later run stores
    // results.
    processor->Results.clear();
    return SABLOT_OK;
}

int SablotClearError(SablotHandle processor) {
    if (processor == nullptr) return SABLOT_BAD_ARGUMENT;
    // The situation's error code is left as it was.
    processor->LastError = 0;
    return SABLOT_OK;
}
