-- Faults of ECU 7 for the C loader; M404 belongs to another ECU. The last
-- two have raw codes only, as an ODX import without display codes writes them.
INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUCODEMETHOD, FAUCODEECU) VALUES
  (1, 'Injector circuit open', 2, 1, 'M1', NULL),
  (2, 'Sensor signal low', 1, 2, 'M2', NULL),
  (3, 'Other ECU', 1, 1, 'M404', NULL),
  (4, 'Battery pack degraded', 1, 2, NULL, '0A7D01'),
  (5, 'System too lean', 2, 2, NULL, '0171');
INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (7, 1), (7, 2), (8, 3), (7, 4), (7, 5);
