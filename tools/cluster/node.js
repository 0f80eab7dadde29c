// One node of a clustered MQTT broker for the ward's tests: aedes, its
// sessions, retained messages and queued QoS 1 messages in a Redis shared
// by every node, and messages passed between the nodes through that Redis.
//   node node.js <mqtt port> <redis port> <node id>
// Listens on 127.0.0.1 only; prints "listening" once it accepts clients.
'use strict'
const net = require('net')
const [port, redisPort, id] = process.argv.slice(2)
const redis = { host: '127.0.0.1', port: Number(redisPort) }
const mq = require('mqemitter-redis')(redis)
// A session hands over at most maxSessionDelivery queued messages at a
// connect (1,000 by default; the rest wait for the next connect): as many as
// a station's queue holds for a ward's night, as docs/mosquitto.conf sizes it.
const persistence = require('aedes-persistence-redis')({ ...redis, maxSessionDelivery: 50000 })
// A dead node is known by its missing heartbeats; only then are the wills of
// its clients sent. Every second here (aedes' default is a minute), so a
// bed's will comes within seconds of its node's death.
const aedes = require('aedes')({ id, mq, persistence, heartbeatInterval: 1000 })
const server = net.createServer(aedes.handle)
server.listen(Number(port), '127.0.0.1', () => console.log('listening'))
process.on('SIGTERM', () => aedes.close(() => server.close(() => process.exit(0))))
