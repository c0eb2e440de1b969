// JSON-RPC 2.0 dispatch with the protocol's lifecycle: requests and notifications routed
// to handlers by method. Every request gets exactly one response; a notification gets none.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace evtcus::lsp {

using json = nlohmann::json;

// The codes JSON-RPC and the protocol define for the errors this server gives.
namespace rpc_error {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
} // namespace rpc_error

// Thrown by a handler to answer its request with an error.
class RpcError : public std::runtime_error {
  public:
    RpcError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// An error response for id (null when the request's id could not be read).
json errorResponse(const json &id, int code, std::string_view message);

class Dispatcher {
  public:
    using Request = std::function<json(const json &params)>;
    using Notification = std::function<void(const json &params)>;

    // initialize's handler; the others wait for it.
    void onInitialize(Request handler) { initialize_ = std::move(handler); }
    void onRequest(const std::string &method, Request handler) { requests_[method] = std::move(handler); }
    void onNotification(const std::string &method, Notification handler) { notifications_[method] = std::move(handler); }

    // The response to one message body; nullopt for notifications and for responses
    // the client sends.
    std::optional<json> handle(std::string_view body);

    bool exited() const { return exited_; }
    // 0 after shutdown then exit; 1 for an exit without shutdown, as the protocol says.
    int exitStatus() const { return shutDown_ ? 0 : 1; }

  private:
    enum class State { Starting, Running, ShuttingDown };

    std::optional<json> handleRequest(const json &id, const std::string &method, const json &params);
    void handleNotification(const std::string &method, const json &params);

    State state_ = State::Starting;
    bool shutDown_ = false;
    bool exited_ = false;
    Request initialize_;
    std::map<std::string, Request, std::less<>> requests_;
    std::map<std::string, Notification, std::less<>> notifications_;
};

} // namespace evtcus::lsp
