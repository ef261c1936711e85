// What the benchmarks of the running program share: its configuration file, input files, medians.
#pragma once

#include "engine/sysex/bytes.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace orvex::bench {

// Tessaly.INI in `dir` holding `text`; its path.
inline QString WriteConfig(const QString& dir, const char* text) {
    QString ini = QDir(dir).filePath(QStringLiteral("Tessaly.INI"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return ini;
}

inline bool WriteBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(bytes.data()),
                                                   qint64(bytes.size())) == qint64(bytes.size());
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace orvex::bench
