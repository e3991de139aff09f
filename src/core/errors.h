#pragma once

#include <QString>
#include <stdexcept>

// Every error of the program carries its user-facing text as UTF-8 in what().
class PosError : public std::runtime_error {
public:
    explicit PosError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A refused operation of the business rules; shown as "Bad state: " and the message.
class StateError : public PosError {
public:
    explicit StateError(const QString& message) : PosError(QStringLiteral("Bad state: ") + message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Any failure of the embedded store.
class StoreError : public PosError {
public:
    using PosError::PosError;
};

// A put refused by a unique index that does not replace.
class UniqueIndexError : public StoreError {
public:
    using StoreError::StoreError;
};

// A preference that could not be read or written.
class PreferencesError : public PosError {
public:
    using PosError::PosError;
};

// A record that cannot be written as JSON (a non-finite number).
class EncodingError : public PosError {
public:
    using PosError::PosError;
};

// JSON that does not have the shape or the types a reader expects.
class FormatError : public PosError {
public:
    using PosError::PosError;
};
