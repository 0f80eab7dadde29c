#pragma once
// The ward link of a running bedside: the configuration read, the client
// started, the panel observed. Made at start when ward.conf exists; without
// it there is no link and the bedside is exactly what it is alone.
#include <QObject>

#include <memory>

namespace nimbrel {

class CnimbrelView;

namespace ward {

class WardLinkParts;

class WardLink : public QObject {
    Q_OBJECT
public:
    // Null when there is no configuration, or when it was refused (one line on
    // stderr says why). NIMBREL_WARD_CONF names the file; a file named there
    // that does not exist is reported, a missing default one is not.
    static std::unique_ptr<WardLink> Start(CnimbrelView& view);

    // Says goodbye to the broker (bounded wait) and stops observing the panel.
    ~WardLink() override;

private:
    explicit WardLink(std::unique_ptr<WardLinkParts> parts);
    std::unique_ptr<WardLinkParts> m_parts;
};

} // namespace ward
} // namespace nimbrel
