/*
 * Turns HTTPS GET and POST calls into transfers on a CurlSession that is created on first use, and
 * reports each transfer through a callback. The callback receives an HttpConnection when a
 * response arrives and null otherwise. BuildRequest validates and fills the request. Start hands
 * it to the session with a completion that runs Complete. ConnectUrl makes the call synchronous by
 * waiting on requestCompleted_ for that callback. mutex_ guards session_ and disposed_; after
 * Dispose no request starts, and later requests get null at once.
 */
#include "services/network/NativeNetworkService.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/values/SdkError.h"
#include "services/network/HttpConnection.h"
#include "services/network/NetworkTestSettings.h"
#include "services/network/RequestHeaders.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace NuvraMobile {

namespace {

constexpr const char* LOG_TAG = "NativeNetworkService";
constexpr const char* HTTPS_PREFIX = "https://";
// Longest synchronous wait per timeout; keeps the deadline arithmetic far from overflow.
constexpr std::int64_t MAX_WAIT_SECONDS = 10LL * 365 * 24 * 60 * 60;

// Clamps each timeout to 0..MAX_WAIT_SECONDS before adding them. For example, connect 30 and read
// 60 give 90 s, and a negative value counts as 0. Two zeros give a deadline of now.
std::chrono::seconds WaitFor(std::int64_t connectTimeout, std::int64_t readTimeout) {
    auto bounded = [](std::int64_t seconds) {
        return std::clamp<std::int64_t>(seconds, 0, MAX_WAIT_SECONDS);
    };
    return std::chrono::seconds(bounded(connectTimeout) + bounded(readTimeout));
}

// Anything the caller's callback throws is swallowed, so it cannot escape into the completion path
// or into Start.
void CallBack(const NetworkServiceInterface::Callback& callback,
              const std::shared_ptr<HttpConnectionInterface>& connection) {
    if (callback) {
        TrySwallow([&] { callback(connection); });
    }
}

// Only RESPONSE builds a connection, moving the headers and body out of result. Transport and
// local errors are logged and reported, while a cancellation is only logged. Every case ends in
// the callback, so it gets null unless a response arrived.
void Complete(const std::string& url, CurlResult&& result, TransportFailureLog& failureLog,
              const NetworkServiceInterface::Callback& callback) {
    std::shared_ptr<HttpConnectionInterface> connection;
    switch (result.outcome) {
        case CurlResult::Outcome::RESPONSE:
            connection = std::make_shared<HttpConnection>(result.statusCode, std::move(result.headers),
                                                          std::move(result.body));
            break;
        case CurlResult::Outcome::TRANSPORT_ERROR:
            Log::Debug(LOG_TAG, "NSURLErrorDomainURL error: %s", result.errorDescription);
            failureLog.Report(url, result.errorCode, result.errorDescription);
            break;
        case CurlResult::Outcome::LOCAL_ERROR:
            Log::Debug(LOG_TAG, "Error encountered while loading url: %s error: %s", url,
                       result.errorDescription);
            failureLog.Report(url, result.errorCode, result.errorDescription);
            break;
        case CurlResult::Outcome::CANCELLED:
            Log::Debug(LOG_TAG, "Request to %s cancelled", url);
            break;
    }
    CallBack(callback, connection);
}

}  // namespace

// failureLog_ is shared with every completion, and each completion holds its own reference to it.
NativeNetworkService::NativeNetworkService(std::shared_ptr<SystemInfoServiceInterface> systemInfoService)
    : systemInfoService_(std::move(systemInfoService)),
      failureLog_(std::make_shared<TransportFailureLog>()) {}

// Disposes without waiting; errors from disposal are swallowed here.
NativeNetworkService::~NativeNetworkService() {
    TrySwallow([this] { Dispose(0); });
}

// Returns null after a transport error, a cancellation or a disposal, or once the summed timeouts
// pass without a completion. An invalid request throws from BuildRequest before anything starts.
std::shared_ptr<HttpConnectionInterface> NativeNetworkService::ConnectUrl(
    const std::string& url, HttpCommandType command, const std::string& payload,
    const std::map<std::string, std::string>& headers, std::int64_t connectTimeout,
    std::int64_t readTimeout) {
    CurlRequest request = BuildRequest(url, command, payload, headers, connectTimeout, readTimeout);
    // state outlives this call if the wait times out first, and self keeps the service alive until
    // a late callback runs.
    auto state = std::make_shared<ConnectUrlState>();
    auto self = ObjectToSharedPtr<NativeNetworkService>(*this);
    Start(std::move(request), [self, state](const std::shared_ptr<HttpConnectionInterface>& connection) {
        {
            // Writing under mutex_ keeps the wait loop below from missing the notify between its
            // check and its wait.
            MutexLock lock(self->mutex_);
            state->connection = connection;
            state->done = true;
        }
        self->requestCompleted_.notify_all();
    });
    // The lock is taken only after Start, because Start locks mutex_ itself and may run the
    // callback at once, and the callback locks it too.
    MutexLock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + WaitFor(connectTimeout, readTimeout);
    // Loops through spurious wakeups. It ends when the callback has run, when disposed_ is set, or
    // when WaitUntil returns false for the deadline.
    while (!state->done && !disposed_ && lock.WaitUntil(requestCompleted_, deadline)) {
    }
    return state->connection;
}

void NativeNetworkService::ConnectUrlAsync(const std::string& url, HttpCommandType command,
                                           const std::string& payload,
                                           const std::map<std::string, std::string>& headers,
                                           std::int64_t connectTimeout, std::int64_t readTimeout,
                                           const Callback& callback) {
    Start(BuildRequest(url, command, payload, headers, connectTimeout, readTimeout), callback);
}

// Only the first call does anything; it marks the service disposed and detaches the session under
// mutex_. Later calls return true at once, and timeoutMs is not used.
bool NativeNetworkService::Dispose(std::int64_t /*timeoutMs*/) {
    std::shared_ptr<CurlSession> session;
    {
        MutexLock lock(mutex_);
        if (disposed_) {
            return true;
        }
        disposed_ = true;
        session = std::move(session_);
    }
    // Waiting calls return at once; cancelled requests then complete with an empty connection.
    requestCompleted_.notify_all();
    if (session) {
        // Cancelled outside mutex_, because cancelled requests complete through callbacks that may
        // lock mutex_.
        session->InvalidateAndCancel();
    }
    requestCompleted_.notify_all();
    return true;
}

CurlRequest NativeNetworkService::BuildRequest(const std::string& url, HttpCommandType command,
                                               const std::string& payload,
                                               const std::map<std::string, std::string>& headers,
                                               std::int64_t connectTimeout, std::int64_t readTimeout) const {
    if (!StringUtils::StringIsUrl(url) ||
        url.compare(0, std::char_traits<char>::length(HTTPS_PREFIX), HTTPS_PREFIX) != 0) {
        Throw(SdkError(INVALID_URL_CODE, INVALID_URL_MESSAGE, CurrentDebugInfo()));
    }
    if (command != HttpCommandType::GET && command != HttpCommandType::POST) {
        Throw(SdkError("network.unsupported_http_command_type", "Only support GET and POST NOW",
                       CurrentDebugInfo()));
    }
    CurlRequest request;
    request.url = url;
    request.post = command == HttpCommandType::POST;
    if (request.post) {
        request.body = payload;
    }
    // systemInfoService_ must be non-null; CreateNativeNetworkService checks this.
    request.headerLines = BuildRequestHeaderLines(systemInfoService_->GetDefaultUserAgent(), headers);
    request.trustedAuthorityPem = NetworkTestSettings::GetTrustedCertificateAuthority();
    request.maxBodyBytes = NetworkTestSettings::GetMaxResponseBodyBytes();
    request.transferTimeoutSeconds = connectTimeout;
    request.idleTimeoutSeconds = readTimeout;
    return request;
}

void NativeNetworkService::Start(CurlRequest request, const Callback& callback) {
    // The url is copied before request is moved, so the completion can still name it.
    std::string url = request.url;
    CurlCompletion completion = [url, failureLog = failureLog_, callback](CurlResult&& result) {
        Complete(url, std::move(result), *failureLog, callback);
    };
    bool started = false;
    {
        MutexLock lock(mutex_);
        if (!disposed_) {
            // Dispose empties session_, and disposed_ stops it from being recreated.
            if (!session_) {
                session_ = std::make_shared<CurlSession>();
            }
            started = session_->Start(std::move(request), std::move(completion));
        }
    }
    // Covers both disposal and a session that refuses the request: the callback gets null at once,
    // outside mutex_.
    if (!started) {
        CallBack(callback, nullptr);
    }
}

std::shared_ptr<NetworkServiceInterface> CreateNativeNetworkService(
    const std::shared_ptr<SystemInfoServiceInterface>& systemInfoService) {
    // BuildRequest dereferences this service for the user agent, so a null one is rejected here.
    if (!systemInfoService) {
        Throw(SdkError("platform_services.missing_service", "SystemInfo Service", CurrentDebugInfo()));
    }
    return std::make_shared<NativeNetworkService>(systemInfoService);
}

}  // namespace NuvraMobile
