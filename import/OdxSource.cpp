/*
 * Turns the DTCs of the chosen layers into fault rows. The constructor does all the checks that
 * concern whole layers: it resolves each name, settles missing parents and gathers one entry per
 * layer and DTC. Then next converts one entry per call, and a value that cannot be converted fails
 * only when its row is reached. The entries point into m_model, so the model must stay unchanged
 * once they are gathered. The cursor m_next ties rows to messages: mark() is the entry last taken,
 * and placeOf turns it into text.
 */
#include "OdxSource.h"

#include "DtcCode.h"
#include "Failure.h"

namespace qeltcli {

namespace {

// The width of a DTC-DOP that gives none.
constexpr unsigned kDefaultBits = 24;

}  // namespace

// The SD texts of the SDG whose caption or semantic is name; empty when none.
std::string OdxSource::sdgText(const OdxDtc& dtc, const std::string& name) const {
    // A setting left empty asks for no SDG. Without this return, an SDG with no semantic would
    // equal the empty name and put its text in the row.
    if (name.empty()) {
        return "";
    }
    // The first match wins, and the semantic is compared before the caption is looked up. A
    // caption reference that names nothing therefore fails only if its SDG is reached and its
    // semantic does not match.
    for (const OdxSdg& sdg : dtc.sdgs) {
        if (sdg.semantic == name) {
            return sdg.text;
        }
        const std::string* caption = m_model.captionOf(sdg);
        if (caption == nullptr) {
            throw Failure(kExitFailed,
                          place() + ": SDG-CAPTION-REF " + shownRef(sdg.captionRef) + " names no SDG-CAPTION");
        }
        if (*caption == name) {
            return sdg.text;
        }
    }
    return "";
}

OdxSource::OdxSource(std::string setName, OdxModel model, const std::vector<std::pair<std::string, long>>& layers,
                     OdxRowSettings settings)
    : m_path(std::move(setName)), m_model(std::move(model)), m_settings(std::move(settings)) {
    // Names are resolved in a first pass, so that missingParents gets the whole choice at once and
    // an ancestor shared by two layers is reported once.
    std::vector<std::pair<const OdxLayer*, long>> chosen;
    std::vector<const OdxLayer*> chosenLayers;
    for (const auto& [name, ecu] : layers) {
        const std::vector<const OdxLayer*> named = m_model.layersNamed(name);
        if (named.empty()) {
            throw Failure(kExitUsage, m_path + " has no layer " + name + "; the layers are " + m_model.layerNames());
        }
        if (named.size() > 1) {
            std::string message = m_path + ": the layer name " + name + " is ambiguous: ";
            const std::size_t listed = message.size();
            for (const OdxLayer* layer : named) {
                message += message.size() == listed ? "ID " : " and ID ";
                message += layer->id;
                message += " in ";
                message += layer->document;
            }
            message += " share that name";
            throw Failure(kExitUsage, message);
        }
        chosen.emplace_back(named.front(), ecu);
        chosenLayers.push_back(named.front());
    }
    // Either the first missing parent ends the import, or each becomes a warning and the layer
    // keeps the DTCs it has without that parent.
    for (const MissingParent& missing : m_model.missingParents(chosenLayers)) {
        if (!m_settings.withoutMissingParents) {
            throw Failure(kExitFailed, m_model.missingMessage(missing) +
                                           " (--without-missing-parents imports the layer without the parent's DTCs)");
        }
        m_warnings.push_back(m_model.missingMessage(missing) + "; the parent's DTCs are not imported");
    }
    for (const auto& [layer, ecu] : chosen) {
        const std::vector<LayerDtc> dtcs = m_model.dtcsOf(*layer);
        // The cap is on entries over all chosen layers, so a DTC inherited by two of them counts
        // twice. With 200000 entries gathered, a layer of 60000 would make 260000 and is refused
        // before any of its own is added.
        if (m_entries.size() + dtcs.size() > kMaxDtcs) {
            throw Failure(kExitFailed, m_path + ": layer " + layer->shortName + " brings the DTCs to import to " +
                                           std::to_string(m_entries.size() + dtcs.size()) + ", more than the " +
                                           std::to_string(kMaxDtcs) + " an import takes");
        }
        for (const LayerDtc& dtc : dtcs) {
            m_entries.push_back({layer, ecu, dtc});
        }
    }
}

std::string OdxSource::placeOf(long mark) const {
    // Before the first next, mark() is -1; the cast makes that a huge index, and at() throws
    // std::out_of_range.
    const Entry& entry = m_entries.at(static_cast<std::size_t>(mark));
    const OdxDtc& dtc = *entry.dtc.dtc;
    // A PDX archive's documents are read as "ARCHIVE: ENTRY"; in a set of
    // files, each is named, as the source's name is all of them.
    std::string document = m_model.fileName(dtc);
    const std::string archive = m_path + ": ";
    // With the source named "a.pdx", a document "a.pdx: x.odx" shows as "x.odx, ", "a.pdx" itself
    // as nothing, and any other name in full.
    document = document == m_path                                  ? ""
               : document.compare(0, archive.size(), archive) == 0 ? document.substr(archive.size()) + ", "
                                                                   : document + ", ";
    return document + "line " + std::to_string(dtc.line) + ", layer " + entry.layer->shortName + ", DTC " +
           dtc.shortName;
}

std::string OdxSource::fieldName(FaultField field) const {
    switch (field) {
    case FaultField::Ecu:
        return "ECU";
    case FaultField::MethodCode:
        return "DISPLAY-TROUBLE-CODE";
    case FaultField::RawCode:
        return "raw code from TROUBLE-CODE";
    case FaultField::Label:
        return "TEXT";
    // Both fields come from LEVEL; levelAs decides which of them next fills.
    case FaultField::Type:
    case FaultField::Status:
        return "LEVEL";
    case FaultField::Position:
        return "SDG " + m_settings.positionSdg;
    case FaultField::Help:
        return "SDG " + m_settings.helpSdg;
    case FaultField::Count:
        break;
    }
    return "";
}

double OdxSource::shareRead() const {
    // With no entries the share is 1, finished, rather than 0 divided by 0.
    return m_entries.empty() ? 1.0 : static_cast<double>(m_next) / static_cast<double>(m_entries.size());
}

// TROUBLE-CODE is decimal in ODX; the catalogue keys it as the ECU sends it.
std::string OdxSource::rawCode(const Entry& entry) const {
    const std::optional<std::uint32_t>& code = entry.dtc.dtc->troubleCode;
    if (!code) {
        return "";
    }
    // A bit length of 0 means the DTC-DOP gave none.
    const unsigned bits = entry.dtc.bitLength == 0 ? kDefaultBits : entry.dtc.bitLength;
    // The width is compared first because shifting a 32-bit value by 32 is undefined, and at that
    // width every code fits. For 24 bits, 16777215 shifts to 0 and passes, while 16777216 shifts
    // to 1 and is refused.
    if (bits < kMaxBitLength && *code >> bits != 0) {
        throw Failure(kExitFailed, place() + ": TROUBLE-CODE " + std::to_string(*code) +
                                       " does not fit the DTC-DOP's " + std::to_string(bits) + " bits");
    }
    return m_settings.decimalRaw ? std::to_string(*code) : qeltdtc::rawCode(*code, bits);
}

bool OdxSource::next(FaultRow& row) {
    if (m_next == m_entries.size()) {
        return false;
    }
    // The cursor moves before the conversion, so that mark() already means this entry if rawCode
    // or sdgText throws.
    const Entry& entry = m_entries[m_next++];
    const OdxDtc& dtc = *entry.dtc.dtc;
    // The caller's row may hold the previous fault; the reset keeps its type or status from
    // leaking into this one.
    row = FaultRow();
    row.ecu = entry.ecu;
    row.methodCode = dtc.display;
    row.rawCode = rawCode(entry);
    row.label = dtc.text;
    row.help = sdgText(dtc, m_settings.helpSdg);
    row.position = sdgText(dtc, m_settings.positionSdg);
    // Any value but "type" fills the status, and a DTC without LEVEL gives 0.
    if (!m_settings.levelAs.empty()) {
        (m_settings.levelAs == "type" ? row.type : row.status) = dtc.level.value_or(0);
    }
    return true;
}

}  // namespace qeltcli
