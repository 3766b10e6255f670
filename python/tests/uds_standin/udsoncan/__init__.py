"""A stand-in of udsoncan (not packaged for Debian) for the docs' example:
its Dtc and Dtc.Status in the shapes and types the real ones have."""


class Dtc:
    """A DTC as the client hands it out: an int id and a Status."""

    class Status:
        """One bool attribute a status bit, under udsoncan's names."""

        def __init__(self, byte: int = 0) -> None:
            self.test_failed = bool(byte & 0x01)
            self.test_failed_this_operation_cycle = bool(byte & 0x02)
            self.pending = bool(byte & 0x04)
            self.confirmed = bool(byte & 0x08)
            self.test_not_completed_since_last_clear = bool(byte & 0x10)
            self.test_failed_since_last_clear = bool(byte & 0x20)
            self.test_not_completed_this_operation_cycle = bool(byte & 0x40)
            self.warning_indicator_requested = bool(byte & 0x80)

    def __init__(self, dtcid: int) -> None:
        self.id = dtcid
        self.status = Dtc.Status()
