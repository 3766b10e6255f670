-- Faults of ECU 7 for the C loader; M404 belongs to another ECU.
INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUCODEMETHOD) VALUES
  (1, 'Injector circuit open', 2, 1, 'M1'),
  (2, 'Sensor signal low', 1, 2, 'M2'),
  (3, 'Other ECU', 1, 1, 'M404');
INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (7, 1), (7, 2), (8, 3);
