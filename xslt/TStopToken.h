#pragma once
// The stop of one run, held by whoever asked for it. Copies share one state: the requester
// keeps one and trips it; the run checks it. Tripping only sets an atomic flag, so it is safe
// before the run starts, while it runs, after it has ended, from any thread and from a signal
// handler; the run's own thread reads the flag at its checkpoints and halts itself.
#include <atomic>
#include <memory>

struct _xsltTransformContext;

class TStopToken {
public:
    TStopToken();

    void Trip() const noexcept { State->Asked.store(true, std::memory_order_relaxed); }
    bool Tripped() const noexcept { return State->Asked.load(std::memory_order_relaxed); }
    // The flag itself, for code that polls an atomic flag; it lives as long as a copy does.
    const std::atomic<bool>& Flag() const noexcept { return State->Asked; }
    // Whether both are copies of one token.
    bool SameAs(const TStopToken& other) const noexcept { return State == other.State; }

    // While a watch lives on a thread, the transformation of ctxt on that thread halts at its
    // next checkpoint after a trip: before each instruction (libxslt's per-instruction hook,
    // enabled for ctxt alone) and at each block libxml2 allocates, which ends a long XPath
    // expression. Watches nest; several threads may watch one token.
    class TWatch {
    public:
        TWatch(const TStopToken& token, _xsltTransformContext* ctxt);
        ~TWatch();
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;

    private:
        friend class TStopToken;
        const TStopToken& Token;
        _xsltTransformContext* Ctxt;
        TWatch* Outer;
    };

    // Halts every transformation watched on the calling thread whose token is tripped. The
    // hooks a run passes through call it; cheap when nothing is watched.
    static void Checkpoint() noexcept;

private:
    struct TState {
        std::atomic<bool> Asked{false};
    };
    std::shared_ptr<TState> State;
};
