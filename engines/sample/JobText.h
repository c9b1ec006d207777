#pragma once
#include <QString>

// A job file as the sample engine reads it: its text and the output its tag announces.
struct JobText {
    bool readable = false;
    QString title;     // the job file's name
    QString text;      // the whole file, as text in the locale's encoding
    QString pdfOutput; // from "<pdf-output=PATH>" (tag in any case), backslashes turned to "/"

    // A path written with backslashes is also tried with slashes.
    static JobText read(const QString& path);
};
