/*
 * Every processor call the engine makes goes through one virtual method per sablot function. Each
 * method keeps that function's parameters and integer status. A test subclass can override just
 * the calls it wants to observe or alter and inherit plain forwarding for all the others.
 * TSablotEngine holds a reference to one of these objects, by default the shared object from
 * Default(), and routes its situation, processor, handler, argument and result calls through it.
 */
#pragma once
// The processor calls the engine makes, behind one small interface so that a test can
// observe (or alter) them. The default object forwards to the sablot functions.
#include "sablot.h"

class TSablotApi {
public:
    // Virtual, so a test object destroyed through a TSablotApi pointer runs its own destructor
    // too.
    virtual ~TSablotApi() = default;

    virtual int CreateSituation(SablotSituation* situation);
    virtual int CreateProcessorForSituation(SablotSituation situation, SablotHandle* processor);
    virtual int RegHandler(SablotHandle processor, HandlerType type, void* handler, void* userData);
    virtual int UnregHandler(SablotHandle processor, HandlerType type, void* handler, void* userData);
    virtual int AddArgBuffer(SablotSituation situation, SablotHandle processor, const char* name, const char* buffer);
    virtual int SetArgBufferPlaces(SablotHandle processor, const char* name, const TTextPlaces* places);
    virtual int AddParam(SablotSituation situation, SablotHandle processor, const char* name, const char* value);
    virtual int SetBase(SablotHandle processor, const char* base);
    virtual int SetBaseForScheme(SablotHandle processor, const char* scheme, const char* base);
    virtual int SetInputCache(SablotHandle processor, TParsedInputCache* cache);
    virtual int SetReadScope(SablotHandle processor, const TReadScope* scope);
    virtual int SetStopToken(SablotHandle processor, const TStopToken* token);
    virtual int SetMemoryBudget(SablotHandle processor, size_t bytes);
    // Writes the flag through kept; a nonzero status means it should not be read.
    virtual int LastRunKeptInput(SablotHandle processor, int* kept);
    virtual int RunProcessorGen(SablotSituation situation, SablotHandle processor, const char* sheetURI,
                                const char* inputURI, const char* resultURI);
    virtual int PrepareKeys(SablotSituation situation, SablotHandle processor, const char* sheetURI,
                            const char* inputURI);
    // A value obtained here is handed back through Free.
    virtual int GetResultArg(SablotHandle processor, const char* argURI, char** value);
    // Either out pointer may be null when only the other is wanted, as the engine passes nullptr
    // for the one it does not need.
    virtual int GetResultArgInfo(SablotHandle processor, const char* argURI, size_t* size, const char** encoding);
    virtual int Free(char* value);
    virtual int FreeResultArgs(SablotHandle processor);
    virtual int ClearError(SablotHandle processor);
    virtual int ClearSituation(SablotSituation situation);
    virtual int DestroyProcessor(SablotHandle processor);
    virtual int DestroySituation(SablotSituation situation);

    // The shared forwarding object (stateless).
    static TSablotApi& Default();
};
