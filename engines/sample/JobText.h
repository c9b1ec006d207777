#pragma once
#include <QByteArray>
#include <QString>

// A job file as the sample engine reads it: its text and the output its tag announces.
struct JobText {
    bool readable = false;
    QString title;     // the job file's name
    QString text;      // the whole file, as text in the locale's encoding
    QString pdfOutput; // from "<pdf-output=PATH>" (tag in any case), backslashes turned to "/"

    // The path as the file system's bytes (a name need not be valid text); one written with
    // backslashes is also tried with slashes.
    static JobText read(const QByteArray& path);
};
