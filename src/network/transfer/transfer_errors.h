#pragma once

#include "core/util/error.h"

#include <QString>
#include <exception>

namespace loomtide {

// A failed step of saving an upload, with the code the sender gets.
class TransferException : public Error {
public:
    TransferException(QString code, const QString& message) : Error(message), m_code(std::move(code)) {}
    const QString& code() const { return m_code; }

private:
    QString m_code;
};

// The receive session ended or changed while a file was being saved.
class SaveCanceledException : public Error {
public:
    SaveCanceledException() : Error(QStringLiteral("File save canceled")) {}
};

// An error answer of the upload route.
struct ServerError {
    int status = 500;
    QString message;
    QString code;

    bool operator==(const ServerError&) const = default;
};

// Code and message of a failed save, as the sender gets them.
struct ErrorCodeMessage {
    QString code;
    QString message;

    bool operator==(const ErrorCodeMessage&) const = default;
};

ErrorCodeMessage toErrorCodeMessage(const std::exception& error);

} // namespace loomtide
