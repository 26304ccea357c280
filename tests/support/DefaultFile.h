// A rig whose default.dat is a sealed file in the test's own folder, for as long as the test runs.
#pragma once

#include "platform/IniDocument.h"
#include "station/ConfigurationFile.h"

#include <gtest/gtest.h>

namespace sd::test {

template <typename Rig>
struct WithDefaultFile : Rig {
    WithDefaultFile() { config::overrideDefaultFilePath(this->dir.filePath(QStringLiteral("default.dat"))); }
    ~WithDefaultFile() { config::overrideDefaultFilePath(QString()); }
    // Seals the document as a file of this name and puts it where default.dat is looked for.
    void write(IniDocument doc, const QString& name) {
        config::seal(doc, name);
        QString error;
        ASSERT_TRUE(doc.saveToFile(this->dir.filePath(QStringLiteral("default.dat")), &error))
            << error.toStdString();
    }
};

}  // namespace sd::test
