#pragma once
#include <QString>
#include <stdexcept>

// A failure raised inside the agent and caught at its few fixed places. className is what
// the log shows as the failure's class.
class AgentError : public std::runtime_error {
public:
    AgentError(QString className, QString message)
        : std::runtime_error(message.toStdString()), m_className(std::move(className)),
          m_message(std::move(message))
    {
    }
    const QString& className() const { return m_className; }
    const QString& message() const { return m_message; }

private:
    QString m_className;
    QString m_message;
};

// A negative result of an engine entry point.
class EngineError : public AgentError {
public:
    explicit EngineError(const QString& message) : AgentError(QStringLiteral("EEngineError"), message) {}
};

// The engine ran out of memory: the agent wants a fresh start.
class OutOfMemoryError : public AgentError {
public:
    explicit OutOfMemoryError(const QString& message) : AgentError(QStringLiteral("EOutOfMemory"), message) {}
};
