#pragma once
// The ISO/IEEE 11073-10101 (MDC) terms the gateway sends, with their
// context-free codes, as the RTMMS registry lists them (docs/hospital-gateway.md
// names each term and its source). A drip monitor reports as an infusion
// device: one MDS, one VMD and its delivery channel.
namespace nimbrel::gateway::mdc {

struct Term {
    const char* code;
    const char* name;
};

// The containment tree (OBX-4 1.0.0.0, 1.1.0.0, 1.1.1.0)
inline constexpr Term kInfusionMds{"69985", "MDC_DEV_PUMP_INFUS_MDS"};
inline constexpr Term kInfusionVmd{"69986", "MDC_DEV_PUMP_INFUS_VMD"};
inline constexpr Term kDeliveryChannel{"126978", "MDC_DEV_PUMP_INFUS_CHAN_DELIVERY"};

// Metrics of the delivery channel and their units
inline constexpr Term kFlowRate{"157784", "MDC_FLOW_FLUID_PUMP"};
inline constexpr Term kVolumeInfused{"157864", "MDC_VOL_FLUID_DELIV"};
inline constexpr Term kMlPerHour{"265266", "MDC_DIM_MILLI_L_PER_HR"};
inline constexpr Term kMl{"263762", "MDC_DIM_MILLI_L"};

// Alerts (partition 3) and the facets of an alert
inline constexpr Term kEvtAlarm{"196616", "MDC_EVT_ALARM"};
inline constexpr Term kEvtHigh{"196648", "MDC_EVT_HI"};
inline constexpr Term kEvtLow{"196670", "MDC_EVT_LO"};
inline constexpr Term kEvtCommLost{"196748", "MDC_EVT_COMM_LOST"};
inline constexpr Term kEventPhase{"68481", "MDC_ATTR_EVENT_PHASE"};
inline constexpr Term kAlarmState{"68482", "MDC_ATTR_ALARM_STATE"};
inline constexpr Term kInactivationState{"68483", "MDC_ATTR_ALARM_INACTIVATION_STATE"};
inline constexpr Term kAlarmPriority{"68484", "MDC_ATTR_ALARM_PRIORITY"};
inline constexpr Term kAlertType{"68485", "MDC_ATTR_ALERT_TYPE"};

} // namespace nimbrel::gateway::mdc
