#pragma once

#include <QString>
#include <stdexcept>

namespace loomtide {

// The one base of every failure the program raises; what() is the text users and logs see.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The text of any exception, for logs and error snack bars.
inline QString errorText(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Error*>(&e)) return own->message();
    return QString::fromStdString(e.what());
}

} // namespace loomtide
