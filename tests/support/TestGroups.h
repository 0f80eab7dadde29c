#pragma once
// A test program of several groups, one run a process: the first argument
// names the group, the rest go to Qt Test. The fake vendor libraries lie
// below the build folder, the tests' own working directory, where the program
// refuses to look for a library: unless a group is to run where it was
// started, it runs from a fresh folder elsewhere.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nimbrel::testing {

struct TestGroup {
    std::function<std::unique_ptr<QObject>()> make;
    bool inStartFolder = false;
};

inline int RunTestGroup(int argc, char** argv, const std::map<QString, TestGroup>& groups)
{
    QApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto group = groups.find(name);
    if (group == groups.end()) {
        QStringList names;
        for (const auto& [each, _] : groups)
            names << each;
        qFatal("usage: %s %s [qtest options]", argv[0], qPrintable(names.join(QLatin1Char('|'))));
    }
    QTemporaryDir elsewhere;
    if (!group->second.inStartFolder)
        QDir::setCurrent(elsewhere.path());
    const std::unique_ptr<QObject> test = group->second.make();
    std::vector<char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    return QTest::qExec(test.get(), static_cast<int>(rest.size()), rest.data());
}

template <typename T>
TestGroup Group(bool inStartFolder = false)
{
    return {[] { return std::make_unique<T>(); }, inStartFolder};
}

} // namespace nimbrel::testing
