#include "ImportCommandSecrets.h"

#include "Oxa.Wipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace ImportCommand {

namespace {

// Turns terminal echo off while it lives.
class TNoEcho {
public:
    TNoEcho() {
        FActive = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &FSaved) == 0;
        if (!FActive)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~TNoEcho() {
        if (!FActive)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
        std::fputs("\n", stderr);
    }
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

private:
    termios FSaved{};
    bool FActive = false;
};

bool ReadLine(const QString& prompt, QString& secret) {
    if (isatty(STDIN_FILENO))
        std::fprintf(stderr, "%s: ", prompt.toLocal8Bit().constData());
    std::string line;
    {
        TNoEcho noEcho;
        if (!std::getline(std::cin, line))
            return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    secret = QString::fromUtf8(line.data(), qsizetype(line.size()));
    Oxa::WipeString(line);
    return true;
}

} // namespace

bool ReadSecret(const TSecretSource& source, const QString& prompt, QString& secret, QString& error) {
    switch (source.Kind) {
    case TSecretSource::None:
        secret.clear();
        return true;
    case TSecretSource::Stdin:
        if (ReadLine(prompt, secret))
            return true;
        error = QStringLiteral("standard input ended before the %1").arg(prompt.toLower());
        return false;
    case TSecretSource::Environment: {
        const QByteArray name = source.Variable.toLocal8Bit();
        char* value = std::getenv(name.constData());
        if (!value) {
            error = QStringLiteral("environment variable %1 is not set").arg(source.Variable);
            return false;
        }
        secret = QString::fromLocal8Bit(value);
        Oxa::WipeBytes(value, std::strlen(value));
        unsetenv(name.constData());
        return true;
    }
    }
    return false;
}

} // namespace ImportCommand
