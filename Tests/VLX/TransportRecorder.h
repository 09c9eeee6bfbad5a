#pragma once
// A plain HTTP/1.1 server on loopback that records every request exactly as it
// came over the wire and answers as told, for checking what the transport sends.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TRecordedRequest {
    std::string Method;
    std::string Target;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;

    // The raw value of the first header of that name, "<none>" when absent.
    std::string Header(const char* name) const {
        for (const auto& [key, value] : Headers)
            if (strcasecmp(key.c_str(), name) == 0)
                return value;
        return "<none>";
    }
};

class TTransportRecorder {
public:
    TTransportRecorder() {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FListener, 8) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("recorder cannot listen");
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TTransportRecorder() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
            if (FConnection >= 0)
                shutdown(FConnection, SHUT_RDWR);
        }
        FWake.notify_all();
        shutdown(FListener, SHUT_RDWR);
        FThread.join();
        close(FListener);
    }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
    }

    std::vector<TRecordedRequest> Requests() const {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    TRecordedRequest Last() const {
        std::lock_guard lock(FMutex);
        return FRequests.empty() ? TRecordedRequest() : FRequests.back();
    }

    // What the next answers are.
    int Status = 200;
    std::string Reason = "OK";
    std::string Body = "{}";
    std::string SetCookie;
    std::atomic<int> DelayMs{0};

private:
    void Serve() {
        for (;;) {
            const int connection = accept(FListener, nullptr, nullptr);
            if (connection < 0)
                return;
            {
                std::lock_guard lock(FMutex);
                if (FStopping) {
                    close(connection);
                    return;
                }
                FConnection = connection;
            }
            ServeConnection(connection);
            {
                std::lock_guard lock(FMutex);
                FConnection = -1;
            }
            close(connection);
        }
    }

    static bool ReadMore(int connection, std::string& buffer) {
        char chunk[4096];
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, size_t(got));
        return true;
    }

    void ServeConnection(int connection) {
        std::string buffer;
        for (;;) {
            size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!ReadMore(connection, buffer))
                    return;
            TRecordedRequest request;
            const std::string head = buffer.substr(0, headEnd);
            buffer.erase(0, headEnd + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string requestLine = head.substr(0, lineEnd);
            const size_t space1 = requestLine.find(' ');
            const size_t space2 = requestLine.find(' ', space1 + 1);
            request.Method = requestLine.substr(0, space1);
            request.Target = requestLine.substr(space1 + 1, space2 - space1 - 1);
            while (lineEnd != std::string::npos) {
                const size_t start = lineEnd + 2;
                lineEnd = head.find("\r\n", start);
                const std::string line =
                    head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
                const size_t colon = line.find(':');
                const size_t valueStart = line.find_first_not_of(' ', colon + 1);
                request.Headers.emplace_back(line.substr(0, colon),
                                             valueStart == std::string::npos ? "" : line.substr(valueStart));
            }
            const std::string lengthText = request.Header("Content-Length");
            const size_t length = lengthText == "<none>" ? 0 : std::stoul(lengthText);
            while (buffer.size() < length)
                if (!ReadMore(connection, buffer))
                    return;
            request.Body = buffer.substr(0, length);
            buffer.erase(0, length);

            std::string answer;
            {
                std::unique_lock lock(FMutex);
                FRequests.push_back(request);
                // Waits out the delay unless the server is being stopped.
                if (FWake.wait_for(lock, std::chrono::milliseconds(DelayMs.load()),
                                   [this] { return FStopping; }))
                    return;
                answer =
                    "HTTP/1.1 " + std::to_string(Status) + " " + Reason +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(Body.size()) +
                    "\r\n";
                if (!SetCookie.empty())
                    answer += "Set-Cookie: " + SetCookie + "\r\n";
                answer += "\r\n" + Body;
            }
            if (send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                return;
        }
    }

    int FListener = -1;
    int FPort = 0;
    int FConnection = -1;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::vector<TRecordedRequest> FRequests;
};
