"""Error estimates of a quantity computed on a sequence of meshes: the
observed order of convergence, the extrapolated value and an uncertainty
for it (Roache's grid convergence index with safety factor 1.25 on three
levels, the least-squares form of Eca and Hoekstra on four or more), and
a verdict on whether the levels are in the asymptotic range.

estimate(h, values, expected, scale) is the whole interface; h and values
run from the coarsest level to the finest. Nothing here prints. Needs only
numpy.
"""

import math

import numpy as np

SAFETY = 1.25        # Roache's factor for an order observed on three or more levels
SAFETY_LOW = 3.0     # for an order far below the expected one: the estimate is rough
NEAR = 0.5           # |p - expected| within which the levels count as asymptotic
FAR_ABOVE = 1.0      # p this far above the expected order is no longer believed
LOWEST = 0.5         # below this order no extrapolation is believed
# Differences below this fraction of the quantity's scale are rounding and
# solver tolerance, not discretisation error.
NOISE = 1e-9

ASYMPTOTIC = "asymptotic"
EXACT = "exact: the same on every level"
NOT_ASYMPTOTIC = "not asymptotic: refine or check the model"


class Estimate:
    """order: the observed order p (nan when there is none); value: the
    extrapolated value; uncertainty: U, the bound on the error of the
    finest level's value that also brackets the extrapolated one; verdict
    and reason (why not asymptotic, "" otherwise)."""

    def __init__(self, order, value, uncertainty, verdict, reason=""):
        self.order, self.value, self.uncertainty = order, value, uncertainty
        self.verdict, self.reason = verdict, reason

    def verdict_text(self):
        return "%s (%s)" % (self.verdict, self.reason) if self.reason else self.verdict


def _three_level_order(h, phi):
    """Observed order from the last three levels with ratios r21, r32 that
    need not be equal (Celik et al., J. Fluids Eng. 130, 2008): fixed-point
    iteration of p = |ln|e32/e21| + q(p)| / ln r21. nan when the
    differences change sign (oscillation)."""
    h3, h2, h1 = h[-3:]
    p3, p2, p1 = phi[-3:]
    e21, e32 = p2 - p1, p3 - p2
    if e21 == 0 or e32 == 0 or e32 / e21 < 0:
        return math.nan
    r21, r32 = h2 / h1, h3 / h2
    s = 1.0
    p = abs(math.log(abs(e32 / e21))) / math.log(r21)
    for _ in range(100):
        try:
            q = math.log((r21 ** p - s) / (r32 ** p - s))
        except (ValueError, ZeroDivisionError, OverflowError):
            break
        nxt = abs(math.log(abs(e32 / e21)) + q) / math.log(r21)
        if abs(nxt - p) < 1e-10:
            p = nxt
            break
        p = nxt
    return p


def _fit(h, phi, p):
    """Least-squares phi = phi0 + a h^p, each level weighted by 1/h (Eca
    and Hoekstra's weighted form: the finer levels, nearer the asymptotic
    range, count more): (phi0, a, weighted residuals)."""
    h = np.asarray(h)
    weight = np.sqrt((1 / h) / np.sum(1 / h))
    design = np.column_stack([np.ones(len(h)), h ** p])
    coef, *_ = np.linalg.lstsq(design * weight[:, None], phi * weight, rcond=None)
    return coef[0], coef[1], (phi - design @ coef) * weight


def _least_squares_order(h, phi):
    """The p of the best least-squares fit phi0 + a h^p, searched on
    0.05 <= p <= 8 (coarse grid, then golden section around the best)."""
    h = np.asarray(h) / np.max(h)  # well scaled powers
    grid = np.linspace(0.05, 8.0, 160)
    cost = [np.sum(_fit(h, phi, p)[2] ** 2) for p in grid]
    k = int(np.argmin(cost))
    lo, hi = grid[max(k - 1, 0)], grid[min(k + 1, len(grid) - 1)]
    g = (math.sqrt(5) - 1) / 2
    for _ in range(60):
        a, b = hi - g * (hi - lo), lo + g * (hi - lo)
        if np.sum(_fit(h, phi, a)[2] ** 2) < np.sum(_fit(h, phi, b)[2] ** 2):
            hi = b
        else:
            lo = a
    return (lo + hi) / 2


def _monotone(phi):
    d = np.diff(phi)
    d = d[d != 0]
    return len(d) == 0 or (d > 0).all() or (d < 0).all()


def estimate(h, values, expected, scale, highest=None):
    """The Estimate for values on meshes of size h (coarse to fine, at
    least two levels; three for an observed order). expected: the order
    the elements promise for this quantity; scale: the size of such
    quantities in this problem, against which differences count as
    rounding (NOISE); highest: the order above which the levels are not
    believed asymptotic (default expected + FAR_ABOVE), for quantities that
    may converge faster than the elements promise."""
    h = np.asarray(h, float)
    phi = np.asarray(values, float)
    fine = float(phi[-1])
    floor = NOISE * max(scale, abs(fine), 1e-300)
    spread = float(np.max(np.abs(phi - fine)))
    if spread <= floor:
        return Estimate(math.nan, fine, spread, EXACT)
    if len(phi) < 3:
        # Two levels: the expected order assumed, with the factor for it.
        r = h[-2] / h[-1]
        delta = (fine - phi[-2]) / (r ** expected - 1)
        return Estimate(math.nan, fine + delta, SAFETY_LOW * abs(delta), NOT_ASYMPTOTIC,
                        "two levels give no observed order; the expected %g assumed" % expected)
    if not _monotone(phi):
        last = np.abs(np.diff(phi))
        return Estimate(math.nan, fine, SAFETY_LOW * float(last.max()), NOT_ASYMPTOTIC,
                        "the values oscillate between levels")
    if abs(phi[-1] - phi[-2]) <= floor:
        return Estimate(math.nan, fine, SAFETY * abs(phi[-2] - phi[-3]), NOT_ASYMPTOTIC,
                        "the two finest levels agree while the coarser ones differ")

    if len(phi) == 3:
        p = _three_level_order(h, phi)
    else:
        p = _least_squares_order(h, phi)
    reason = ""
    if p < expected - NEAR:
        reason = "order %.2g far below the expected %g: a singularity, or meshes too coarse" % (p, expected)
    elif p > (expected + FAR_ABOVE if highest is None else highest):
        reason = "order %.2g far above the expected %g: the coarse levels are not yet asymptotic" % (p, expected)
    # An order above the elements' is not believed: the bound uses theirs.
    used = min(p, expected)
    if len(phi) == 3:
        r = h[-2] / h[-1]
        delta = (fine - phi[-2]) / (r ** used - 1)
        spread_fit = 0.0
    else:
        scaled = h / np.max(h)
        phi0, _, residuals = _fit(scaled, phi, used)
        delta = phi0 - fine
        spread_fit = float(np.sqrt(len(phi) * np.sum(residuals ** 2) / max(len(phi) - 3, 1)))
    if p < LOWEST:
        # So slow a fall extrapolates far past the levels on little
        # evidence (Eca and Hoekstra): the finest value, with the smaller
        # of the two rough bounds.
        spread_levels = float(np.max(phi) - np.min(phi))
        return Estimate(p, fine, min(SAFETY_LOW * abs(delta) + spread_fit, SAFETY_LOW * spread_levels),
                        NOT_ASYMPTOTIC, reason)
    uncertainty = SAFETY * abs(delta) + spread_fit
    return Estimate(p, fine + delta, uncertainty, NOT_ASYMPTOTIC if reason else ASYMPTOTIC, reason)
