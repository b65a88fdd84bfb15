"""The pieces of bench/run: fixtures, private servers, the programs measured,
the analysis of the recorded sound, the figures and the report."""
