#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>

namespace nimbrel {

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// Where a write to `path` lands: its links followed to their end, as a
// folder and a name in it. A chain of links too long to follow gives nothing.
std::optional<std::pair<QString, QString>> LandingPlace(const QString& path)
{
    constexpr int kMaxLinks = 40; // the system refuses longer chains itself
    QString current = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i <= kMaxLinks; ++i) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            return std::pair{info.absolutePath(), info.fileName()};
        }
        const QString link = info.symLinkTarget(); // absolute, resolved against the link's folder
        if (link.isEmpty())
            return std::nullopt;
        current = link;
    }
    return std::nullopt;
}

} // namespace

bool SameFile(const QString& a, const QString& b)
{
    const auto ia = IdentityOf(a);
    const auto ib = IdentityOf(b);
    return ia && ib && *ia == *ib;
}

bool WritingWouldReach(const QString& target, const QString& file)
{
    if (SameFile(target, file))
        return true;
    const auto landing = LandingPlace(target);
    const auto place = LandingPlace(file);
    if (!landing || !place)
        return false; // a loop of links: nothing can be written through it
    const auto landingFolder = IdentityOf(landing->first);
    return landing->second == place->second && landingFolder && landingFolder == IdentityOf(place->first);
}

} // namespace nimbrel
