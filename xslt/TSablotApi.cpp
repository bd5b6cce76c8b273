/*
 * Every method of the default TSablotApi passes its arguments unchanged to the sablot function of
 * the same name and returns that function's integer status. It adds no checks, no error
 * translation and no state of its own, so any behaviour on null handles or bad arguments is the
 * sablot library's. Default hands out one function-local static instance that every default-built
 * engine shares. Since the object holds nothing, sharing it across engines and threads adds no
 * state between them.
 */
#include "TSablotApi.h"

int TSablotApi::CreateSituation(SablotSituation* situation) { return SablotCreateSituation(situation); }

int TSablotApi::CreateProcessorForSituation(SablotSituation situation, SablotHandle* processor) {
    return SablotCreateProcessorForSituation(situation, processor);
}

int TSablotApi::RegHandler(SablotHandle processor, HandlerType type, void* handler, void* userData) {
    return SablotRegHandler(processor, type, handler, userData);
}

int TSablotApi::UnregHandler(SablotHandle processor, HandlerType type, void* handler, void* userData) {
    return SablotUnregHandler(processor, type, handler, userData);
}

int TSablotApi::AddArgBuffer(SablotSituation situation, SablotHandle processor, const char* name, const char* buffer) {
    return SablotAddArgBuffer(situation, processor, name, buffer);
}

int TSablotApi::AddParam(SablotSituation situation, SablotHandle processor, const char* name, const char* value) {
    return SablotAddParam(situation, processor, name, value);
}

// The cache pointer reaches the processor as given; this layer neither owns it nor clears it
// later.
int TSablotApi::SetInputCache(SablotHandle processor, TParsedInputCache* cache) {
    return SablotSetInputCache(processor, cache);
}

// As with the cache, the scope pointer is forwarded as given; TSablotEngine keeps a shared_ptr to
// the scope so that the pointer stays valid.
int TSablotApi::SetReadScope(SablotHandle processor, const TReadScope* scope) {
    return SablotSetReadScope(processor, scope);
}
int TSablotApi::SetArgBufferPlaces(SablotHandle processor, const char* name, const TTextPlaces* places) {
    return SablotSetArgBufferPlaces(processor, name, places);
}
int TSablotApi::SetMemoryBudget(SablotHandle processor, size_t bytes) { return SablotSetMemoryBudget(processor, bytes); }
// The token is forwarded by address, so the caller's token must outlive any run that may read it.
int TSablotApi::SetStopToken(SablotHandle processor, const TStopToken* token) {
    return SablotSetStopToken(processor, token);
}
// The library writes the flag through kept; the engine reads it only when the call returns 0.
int TSablotApi::LastRunKeptInput(SablotHandle processor, int* kept) { return SablotLastRunKeptInput(processor, kept); }

int TSablotApi::SetBase(SablotHandle processor, const char* base) { return SablotSetBase(processor, base); }

int TSablotApi::SetBaseForScheme(SablotHandle processor, const char* scheme, const char* base) {
    return SablotSetBaseForScheme(processor, scheme, base);
}

int TSablotApi::RunProcessorGen(SablotSituation situation, SablotHandle processor, const char* sheetURI,
                                const char* inputURI, const char* resultURI) {
    return SablotRunProcessorGen(situation, processor, sheetURI, inputURI, resultURI);
}

// The string written to value is handed back through Free, as TSablotEngine::GetResultArg does.
int TSablotApi::GetResultArg(SablotHandle processor, const char* argURI, char** value) {
    return SablotGetResultArg(processor, argURI, value);
}

int TSablotApi::GetResultArgInfo(SablotHandle processor, const char* argURI, size_t* size, const char** encoding) {
    return SablotGetResultArgInfo(processor, argURI, size, encoding);
}

int TSablotApi::Free(char* value) { return SablotFree(value); }

int TSablotApi::FreeResultArgs(SablotHandle processor) { return SablotFreeResultArgs(processor); }

int TSablotApi::ClearError(SablotHandle processor) { return SablotClearError(processor); }

int TSablotApi::ClearSituation(SablotSituation situation) { return SablotClearSituation(situation); }

int TSablotApi::DestroyProcessor(SablotHandle processor) { return SablotDestroyProcessor(processor); }

int TSablotApi::DestroySituation(SablotSituation situation) { return SablotDestroySituation(situation); }

// A function-local static, so it is built on first use, initialised once even under concurrent
// first calls, and lives until program exit.
TSablotApi& TSablotApi::Default() {
    static TSablotApi api;
    return api;
}

int TSablotApi::PrepareKeys(SablotSituation situation, SablotHandle processor, const char* sheetURI,
                            const char* inputURI) {
    return SablotPrepareKeys(situation, processor, sheetURI, inputURI);
}
