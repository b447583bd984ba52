#pragma once
// An engine without a port, for driving the package layer by hand: the test feeds the bytes
// that Read hands out (in any split), sees what Write was given, limits how much Write takes,
// and raises notifications itself through Notify. Safe to use from the package layer's timer
// thread while the test thread feeds it.
//
// Scripted mode, for the silence receiver: every Read waits for the test to hand it an answer
// (Answer), so the test decides what each pass of the timer thread reads.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "comm/TOrvaneComm32.h"

namespace TestSupport {

using Bytes = std::vector<unsigned char>;

class StandInEngine : public OrvaneComm32::TComm32 {
public:
    static constexpr long kUnlimited = std::numeric_limits<long>::max();

    ~StandInEngine() override { StopScript(); }

    // ---- receive side
    void Feed(const Bytes& bytes)
    {
        std::lock_guard<std::mutex> guard(lock_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    // At most this many bytes per Read call.
    void SetReadLimit(long limit)
    {
        std::lock_guard<std::mutex> guard(lock_);
        readLimit_ = limit;
    }
    long ReadCalls() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return readCalls_;
    }

    long Read(void* dst, long n) override
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++readCalls_;
        if (scripted_) {
            changed_.wait(guard, [&] { return !scripted_ || !script_.empty(); });
            if (!script_.empty()) {
                const Bytes answer = std::move(script_.front());
                script_.pop_front();
                changed_.notify_all();
                const long taken = std::min<long>(n, static_cast<long>(answer.size()));
                std::copy_n(answer.begin(), taken, static_cast<unsigned char*>(dst));
                return taken;
            }
        }
        const long taken = std::min<long>({n, readLimit_, static_cast<long>(input_.size())});
        std::copy_n(input_.begin(), taken, static_cast<unsigned char*>(dst));
        input_.erase(input_.begin(), input_.begin() + taken);
        return taken;
    }

    // ---- scripted reads
    void StartScript()
    {
        std::lock_guard<std::mutex> guard(lock_);
        scripted_ = true;
    }
    void StopScript()
    {
        std::lock_guard<std::mutex> guard(lock_);
        scripted_ = false;
        changed_.notify_all();
    }
    // The next Read calls get these chunks and then 0, which ends the pass that reads them.
    // Answer before calling into the package layer: a pass waiting in Read holds its lock.
    void Answer(const std::vector<Bytes>& chunks)
    {
        std::lock_guard<std::mutex> guard(lock_);
        script_.insert(script_.end(), chunks.begin(), chunks.end());
        script_.push_back(Bytes());
        changed_.notify_all();
    }
    // Waits until every answer was taken; false when that did not happen within the time-out.
    bool WaitAnswered(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, timeout, [&] { return script_.empty(); });
    }

    // ---- send side
    long Write(const void* src, long n) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        const long taken = std::min(n, writeLimit_);
        const auto* p = static_cast<const unsigned char*>(src);
        written_.insert(written_.end(), p, p + taken);
        return taken;
    }
    // At most this many bytes per Write call (0: the engine takes nothing).
    void SetWriteLimit(long limit)
    {
        std::lock_guard<std::mutex> guard(lock_);
        writeLimit_ = limit;
    }
    // What Write took since the last call.
    Bytes TakeWritten()
    {
        std::lock_guard<std::mutex> guard(lock_);
        Bytes out;
        out.swap(written_);
        return out;
    }

    // ---- purges (a closed engine would do nothing; the counts tell they were asked for)
    void PurgeRead(bool) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++purgeReads_;
        input_.clear();
    }
    void PurgeWrite(bool) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++purgeWrites_;
    }
    int PurgeReads() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return purgeReads_;
    }
    int PurgeWrites() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return purgeWrites_;
    }

    // Raises a notification as the engine's read thread does.
    void Notify(int NotifyType)
    {
        if (OnCommNotify) OnCommNotify(this, NotifyType);
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<unsigned char> input_;
    long readLimit_ = kUnlimited;
    long readCalls_ = 0;
    bool scripted_ = false;
    std::deque<Bytes> script_;
    Bytes written_;
    long writeLimit_ = kUnlimited;
    int purgeReads_ = 0;
    int purgeWrites_ = 0;
};

}  // namespace TestSupport
