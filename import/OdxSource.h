#ifndef QELTIMPORT_ODXSOURCE_H
#define QELTIMPORT_ODXSOURCE_H

#include <string>
#include <utility>
#include <vector>

#include "FaultSource.h"
#include "OdxModel.h"

namespace qeltcli {

// How a DTC becomes a fault row.
struct OdxRowSettings {
    // TROUBLE-CODE in decimal as the raw code, rather than in hex.
    bool decimalRaw = false;
    // An SDG, by caption short name or semantic (SI), whose SD texts fill the help or position.
    std::string helpSdg;
    std::string positionSdg;
    // "type" or "status": which field the DTC's LEVEL fills; empty for neither.
    std::string levelAs;
    // A layer whose parent is not in the set is imported without the
    // parent's DTCs, rather than refused.
    bool withoutMissingParents = false;
};

// The DTCs of chosen layers of a set of ODX files and PDX archives, each
// layer's own and inherited, as faults of the layer's ECU.
class OdxSource final : public FaultSource {
public:
    // setName: the files of the set, as messages name them (a document read
    // under another name is named in each place). layers: short names and
    // ECU ids; a usage Failure names a layer the model has not.
    OdxSource(std::string setName, OdxModel model, const std::vector<std::pair<std::string, long>>& layers,
              OdxRowSettings settings);
    // The missing parents taken without their DTCs, one a line.
    const std::vector<std::string>& warnings() const { return m_warnings; }

    bool next(FaultRow& row) override;
    const std::string& name() const override { return m_path; }
    long mark() const override { return static_cast<long>(m_next) - 1; }
    std::string placeOf(long mark) const override;
    std::string fieldPlace(FaultField /*field*/) const override { return placeOf(mark()); }
    std::string fieldName(FaultField field) const override;
    double shareRead() const override;

private:
    struct Entry {
        const OdxLayer* layer;
        long ecu;
        LayerDtc dtc;
    };

    std::string rawCode(const Entry& entry) const;
    std::string sdgText(const OdxDtc& dtc, const std::string& name) const;

    std::string m_path;
    OdxModel m_model;
    OdxRowSettings m_settings;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_warnings;
    std::size_t m_next = 0;
};

}  // namespace qeltcli

#endif
