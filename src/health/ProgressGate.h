/*
 * Throttles a progress callback: Go calls it when forced or 50 ms after its last call, and once it
 * returns false, Go returns false without calling it again. With no callback, Go returns true.
 */
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace relink_detail {

// Calls progress at most about every 50 ms; remembers a refusal.
class ProgressGate {
public:
    explicit ProgressGate(const std::function<bool(std::size_t)>& progress)
        : m_progress(progress) {}

    bool Go(std::size_t walked, bool now = false) {
        if (m_refused || !m_progress) {
            return !m_refused;
        }
        const auto at = std::chrono::steady_clock::now();
        if (now || at - m_last >= std::chrono::milliseconds(50)) {
            m_last = at;
            m_refused = !m_progress(walked);
        }
        return !m_refused;
    }

private:
    // Held by reference, so the callback must outlive the gate.
    const std::function<bool(std::size_t)>& m_progress;
    std::chrono::steady_clock::time_point m_last{};
    bool m_refused = false;
};

} // namespace relink_detail
