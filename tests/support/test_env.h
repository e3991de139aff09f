#pragma once

#include <QTemporaryDir>
#include <memory>

// A fresh application-support folder with its own preferences (sealed with an in-memory key)
// and a reset clock; everything is restored when it goes out of scope.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
