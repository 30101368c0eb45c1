#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv::data {

// Keeps a handler connected for its lifetime; moving it moves the connection.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            disconnect_ = std::exchange(other.disconnect_, {});
        }
        return *this;
    }
    void reset() {
        if (disconnect_)
            std::exchange(disconnect_, {})();
    }

private:
    std::function<void()> disconnect_;
};

// A plain C++ notification: handlers are called in the order they connected. A handler may connect or
// disconnect handlers (itself included) while it runs; one disconnected meanwhile is not called.
template <typename... Args>
class Signal {
public:
    [[nodiscard]] Subscription connect(std::function<void(Args...)> handler) {
        int id = slots_->next++;
        slots_->list.emplace_back(id, std::move(handler));
        std::weak_ptr<Slots> weak = slots_;
        return Subscription([weak, id] {
            if (auto table = weak.lock())
                std::erase_if(table->list, [id](const auto& entry) { return entry.first == id; });
        });
    }

    void notify(Args... args) const {
        auto table = slots_;
        std::vector<int> ids;
        for (const auto& entry : table->list)
            ids.push_back(entry.first);
        for (int id : ids) {
            for (const auto& entry : table->list) {
                if (entry.first == id) {
                    auto handler = entry.second;
                    handler(args...);
                    break;
                }
            }
        }
    }

private:
    struct Slots {
        std::vector<std::pair<int, std::function<void(Args...)>>> list;
        int next = 0;
    };
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

} // namespace zv::data
