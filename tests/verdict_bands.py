"""The verdict bands that the Python checks work out expected values from:
lowest and highest count of yes answers, severity, DSM-5 code, ICD-10-CM
code."""
BANDS = [(0, 1, "none", "", ""), (2, 3, "mild", "305.00", "F10.10"),
         (4, 5, "moderate", "303.90", "F10.20"), (6, 11, "severe", "303.90", "F10.20")]


def band_of(yes):
    """The band of a count of yes answers."""
    return next(band for band in BANDS if band[0] <= yes <= band[1])
