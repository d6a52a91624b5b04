#!/usr/bin/python3
"""Largest nodal difference of two value files (one number a line), relative
to the largest magnitude of the first. Usage: compare_values.py REF OTHER"""
import sys

import numpy as np

ref, other = np.loadtxt(sys.argv[1]), np.loadtxt(sys.argv[2])
if ref.shape != other.shape:
    sys.exit("different node counts: %s and %s" % (ref.shape, other.shape))
print("%.2e" % (np.abs(ref - other).max() / np.abs(ref).max()))
