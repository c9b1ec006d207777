/*
 * Opens a new encoder window for each test and reaches its controls by object name, down to the
 * plain text inside the generated option. SetUp opens the window with a usable key. A test that
 * needs another key or random source calls open again, which replaces the window.
 */
#pragma once
#include "RecordingNotice.h"
#include "token/ConnectionToken.h"
#include "ui/TForm1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// One encoder window for a test, with its controls looked up by name as an operator's
// accessibility tool would see them.
class EncoderWindowTest : public ::testing::Test {
protected:
    static inline const token::TokenKey goodKey{QStringLiteral("0123456789abcdef"),
                                                QStringLiteral("the environment variable PELLAX_TOKEN_KEY")};

    void open(const token::TokenKey& key = goodKey, token::TAESEncryption::RandomSource random = {})
    {
        m_form = std::make_unique<varnel::TForm1>(key, m_notice, std::move(random));
    }
    void SetUp() override { open(); }

    template <typename T> T* control(const char* name) const
    {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(name); }
    QString parameter() const { return edit("xParam")->text(); }
    QString openedParameter() const
    {
        const QString option = parameter();
        EXPECT_TRUE(option.startsWith("-CONNECT=")) << option.toStdString();
        // Skips the nine characters of "-CONNECT=", leaving the token alone.
        return token::DecryptConnectionToken(option.mid(9), goodKey.key);
    }

    // Declared before the window that reports to it, so it is destroyed after it.
    RecordingNotice m_notice;
    std::unique_ptr<varnel::TForm1> m_form;
};
