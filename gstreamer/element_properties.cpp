/*
 * Describes the element's properties to GObject and moves their values between GValues and an
 * ElementProperties. InstallProperties registers one param spec per id, with the values of
 * DefaultProperties as defaults; SetProperty and GetProperty switch on the same ids. Ranges stand
 * in the specs alone: the setter stores what it is given and relies on GObject having checked it
 * against the spec. CallLimit turns the stored seconds into whole milliseconds. Nothing here takes
 * a lock, so a caller that shares the struct between threads must guard it.
 */
#include "gstreamer/element_properties.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gstreamer/plugin_location.h"
#include "host/frame/frame_sequence.h"

namespace morvane::gstreamer {
namespace {

// Ids start at 1 because GObject reserves 0. A new property needs a spec in InstallProperties and
// a case in both switches below, which otherwise return false for it.
enum Property : guint {
    kPropertyModule = 1,
    kPropertySettings,
    kPropertyRate,
    kPropertyWaveformBytes,
    kPropertySpectrum,
    kPropertyGain,
    kPropertyBackground,
    kPropertyModuleTimeLimit,
};

// The shortest call limit: one millisecond, the limit's unit.
constexpr double kMinTimeLimitSeconds = 0.001;

// "signed" and "offset", "linear" and "db": the host's option values.
GType WaveformBytesType() {
    // GObject keeps a pointer to this table instead of copying it, so it must be static. The
    // zeroed row marks its end.
    static const GEnumValue values[] = {
        {static_cast<gint>(WaveformBytes::TwosComplement), "Signed: silence is 0", "signed"},
        {static_cast<gint>(WaveformBytes::Offset), "Offset: silence is 128", "offset"},
        {0, nullptr, nullptr},
    };
    // A type name can be registered only once in a process. The local static does so on the first
    // call, even if several threads arrive together, and later calls return the same type.
    static const GType type = g_enum_register_static("GstMorvaneWaveformBytes", values);
    return type;
}

GType SpectrumType() {
    static const GEnumValue values[] = {
        {static_cast<gint>(SpectrumMapping::Linear), "Linear: magnitude times gain", "linear"},
        {static_cast<gint>(SpectrumMapping::Decibels), "Decibels: -100..-30 dB, smoothing 0.8",
         "db"},
        {0, nullptr, nullptr},
    };
    // The param spec and the plugin API mark below must both see this one type, hence the static
    // here too.
    static const GType type = g_enum_register_static("GstMorvaneSpectrum", values);
    return type;
}

// A string GValue may hold null, from which a std::string must not be built. Null becomes empty,
// so both path properties treat the two alike, as unset.
std::string Text(const gchar* value) {
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

ElementProperties DefaultProperties() {
    ElementProperties properties;
    properties.module = DefaultModule();
    return properties;
}

void InstallProperties(GObjectClass* object) {
    // A local struct is enough: g_param_spec_string copies its default, and G_PARAM_STATIC_STRINGS
    // vouches only for the name, nick and blurb, which are literals.
    const ElementProperties defaults = DefaultProperties();
    constexpr auto kReady = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY);
    // The mutable flags tell applications in which states a change is meant to be made. GObject
    // does not refuse a write in another state because of them.
    constexpr auto kPlaying = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                       GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object, kPropertyModule,
        g_param_spec_string("module", "Module",
                            "Module to load (default: the file MORVANE_MODULE names, else "
                            "Morvane.svp beside the plugin or in its installed module folder)",
                            defaults.module.c_str(), kReady));
    g_object_class_install_property(
        object, kPropertySettings,
        g_param_spec_string("settings", "Settings",
                            "INI file handed to the module's OpenSettings, read again when it "
                            "changes (default: none, so the module's defaults apply)",
                            nullptr, kPlaying));
    // The bounds are fractions, 1/1 to kMaxFramesPerSecond/1, so 1/2, a call every two seconds,
    // lies below the range. The lower bound also keeps zero and negative rates out of FrameRate.
    g_object_class_install_property(
        object, kPropertyRate,
        gst_param_spec_fraction("rate", "Call rate",
                                "Calls of the module per second, whatever the frame rate: the "
                                "ball turns by an amount per call",
                                1, 1, host::kMaxFramesPerSecond, 1,
                                static_cast<gint>(defaults.rate.numerator),
                                static_cast<gint>(defaults.rate.denominator), kReady));
    g_object_class_install_property(
        object, kPropertyWaveformBytes,
        g_param_spec_enum("waveform-bytes", "Waveform bytes",
                          "Waveform bytes: signed (silence is 0) or offset (silence is 128)",
                          WaveformBytesType(), static_cast<gint>(defaults.analysis.waveform),
                          kReady));
    g_object_class_install_property(
        object, kPropertySpectrum,
        g_param_spec_enum("spectrum", "Spectrum",
                          "Spectrum bytes: linear (magnitude times gain) or db (-100..-30 dB, "
                          "smoothing 0.8)",
                          SpectrumType(), static_cast<gint>(defaults.analysis.spectrum), kReady));
    g_object_class_install_property(
        object, kPropertyGain,
        g_param_spec_double("gain", "Gain", "Factor on the spectrum magnitudes", 0.0, kMaxGain,
                            defaults.analysis.gain, kReady));
    g_object_class_install_property(
        object, kPropertyBackground,
        g_param_spec_uint("background", "Background", "Background colour, 0xAARRGGBB", 0,
                          G_MAXUINT32, defaults.background, kReady));
    // The property is in seconds as a double, so the host's greatest limit is converted to that
    // unit for the upper bound.
    g_object_class_install_property(
        object, kPropertyModuleTimeLimit,
        g_param_spec_double("module-time-limit", "Module time limit",
                            "Seconds one call into the module may take before the stream fails",
                            kMinTimeLimitSeconds,
                            std::chrono::duration<double>(host::kMaxCallLimit).count(),
                            defaults.timeLimitSeconds, kReady));
    // Both enum types are the plugin's own, so they are marked for GStreamer's documentation tools
    // to list them with the element. The cast zero means no flags.
    gst_type_mark_as_plugin_api(WaveformBytesType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(SpectrumType(), static_cast<GstPluginAPIFlags>(0));
}

bool SetProperty(ElementProperties& properties, guint id, const GValue* value) {
    switch (id) {
        case kPropertyModule: {
            // An empty path looks the default module up again at this moment instead of storing an
            // empty name, so setting null or "" undoes an earlier choice.
            const std::string path = Text(g_value_get_string(value));
            properties.module = path.empty() ? DefaultModule() : std::filesystem::path(path);
            return true;
        }
        case kPropertySettings: {
            // Null and "" both become nullopt, so an empty path is not stored and a test of the
            // optional is enough to tell whether there is a settings file.
            const std::string path = Text(g_value_get_string(value));
            properties.settings =
                path.empty() ? std::nullopt : std::optional<std::filesystem::path>(path);
            return true;
        }
        case kPropertyRate:
            properties.rate = FrameRate(gst_value_get_fraction_numerator(value),
                                        gst_value_get_fraction_denominator(value));
            return true;
        // The cast is sound for values that come through GObject, which replaces a number missing
        // from the enum's table with the default before the setter runs.
        case kPropertyWaveformBytes:
            properties.analysis.waveform = static_cast<WaveformBytes>(g_value_get_enum(value));
            return true;
        case kPropertySpectrum:
            properties.analysis.spectrum = static_cast<SpectrumMapping>(g_value_get_enum(value));
            return true;
        case kPropertyGain:
            properties.analysis.gain = g_value_get_double(value);
            return true;
        case kPropertyBackground:
            properties.background = g_value_get_uint(value);
            return true;
        case kPropertyModuleTimeLimit:
            properties.timeLimitSeconds = g_value_get_double(value);
            return true;
        default:
            return false;
    }
}

bool GetProperty(const ElementProperties& properties, guint id, GValue* value) {
    switch (id) {
        // Reads back the path in use, so an element whose module was not set reports the default
        // that was found. The GValue takes its own copy of the string.
        case kPropertyModule:
            g_value_set_string(value, properties.module.c_str());
            return true;
        case kPropertySettings:
            // Null stands for no settings file, the same as the spec's default, so a value read
            // here can be set again unchanged.
            g_value_set_string(value, properties.settings ? properties.settings->c_str() : nullptr);
            return true;
        case kPropertyRate:
            gst_value_set_fraction(value, static_cast<gint>(properties.rate.numerator),
                                   static_cast<gint>(properties.rate.denominator));
            return true;
        case kPropertyWaveformBytes:
            g_value_set_enum(value, static_cast<gint>(properties.analysis.waveform));
            return true;
        case kPropertySpectrum:
            g_value_set_enum(value, static_cast<gint>(properties.analysis.spectrum));
            return true;
        case kPropertyGain:
            g_value_set_double(value, properties.analysis.gain);
            return true;
        case kPropertyBackground:
            g_value_set_uint(value, properties.background);
            return true;
        case kPropertyModuleTimeLimit:
            g_value_set_double(value, properties.timeLimitSeconds);
            return true;
        default:
            return false;
    }
}

// Rounds to the nearest millisecond: 2.5 seconds gives 2500, and 0.0126 gives 12.6 and so 13. A
// value such as 0.0004 would round to 0, which the maximum raises to 1; the spec's lower bound
// stops that only for values set through GObject.
std::chrono::milliseconds CallLimit(const ElementProperties& properties) {
    return std::chrono::milliseconds(
        std::max<long long>(1, std::llround(properties.timeLimitSeconds * 1000.0)));
}

}  // namespace morvane::gstreamer
